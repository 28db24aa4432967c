// Running ffmpeg: found on the PATH, started without a shell (so no name needs quoting), waited
// for; its own error lines go to standard error.
#include "tools/capture/video.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace capture {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// ffmpeg reads a picture sequence through a printf-like pattern: a % of the folder's own name
// must be doubled to mean itself.
std::string SequencePattern(const std::string& outDir) {
  std::string pattern;
  for (char c : outDir) {
    pattern += c;
    if (c == '%') pattern += '%';
  }
  return pattern + "/frame-%05d.png";
}

// The pictures to read, as a length in seconds: half a frame short of the end, so the last
// picture is in and any older one beyond it (from a longer run into the same folder) is not.
// A length in frames (-frames:v) would instead end the whole output there, cutting the sound's
// last packets.
std::string SequenceSeconds(int64_t frames, int32_t fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", (static_cast<double>(frames) - 0.5) / fps);
  return text;
}

}  // namespace

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  const std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = end > start ? list.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

int EncodeVideo(const VideoJob& job) {
  // Every name is a file: URL of an absolute path, with the formats named, so that no folder
  // name is taken for an option ("-x") or a protocol ("pipe:", "concat:a").
  const std::string fps = std::to_string(job.fps);
  const std::string length = SequenceSeconds(job.videoFrames, job.fps);
  const std::string pictures = "file:" + SequencePattern(job.outDir);
  const std::string sound = "file:" + job.outDir + "/emberbox.wav";
  const std::string video = "file:" + job.output;
  const std::vector<std::string> arguments = {
      job.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
      "-f", "image2", "-framerate", fps, "-start_number", "0", "-t", length, "-i", pictures,
      "-f", "wav", "-i", sound,
      "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
      "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4", video};
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  if (posix_spawn(&child, job.ffmpeg.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace capture
