// Running ffmpeg and ffprobe: found on the PATH, started without a shell (so no name needs
// quoting), waited for; their own error lines go to standard error. Every name is a file: URL
// of an absolute path, with the formats named, so that no folder name is taken for an option
// ("-x") or a protocol ("pipe:", "concat:a").
//
// The encode is the same on any machine: the encoder and the filters run on a fixed number of
// threads, because x264's output depends on its thread count (and only on that).
//
// Sections: Programs, Arguments, Encoding, Checking.
#include "tools/capture/video.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/tool-files/tool_files.h"

namespace capture {
namespace {

// ---------------------------------------------------------------------------------------------
// Programs

bool IsExecutableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

ProgramEnd EndOf(int status) {
  ProgramEnd end;
  end.started = status != -1;
  if (end.started && WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  if (end.started && WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

ProgramEnd Run(const std::vector<std::string>& arguments, int outFd = -1) {
  std::vector<char*> argv = ArgumentVector(arguments);
  pid_t child = 0;
  std::string error;
  if (!toolfiles::SpawnChild(arguments[0], argv.data(), -1, outFd, &child, &error)) return {};
  return EndOf(toolfiles::WaitChild(child));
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

std::string DescribeEnd(const std::string& program, const ProgramEnd& end) {
  if (!end.started) return "could not run " + program;
  if (end.signal != 0) {
    return program + " was ended by signal " + std::to_string(end.signal) + " (" +
           strsignal(end.signal) + ")";
  }
  return program + " failed with exit code " + std::to_string(end.exitCode);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Arguments

// The threads x264 and the filters use on every machine: enough to keep up with the frame loop
// on a machine of several cores, and a fixed number so one core and sixteen give the same
// bytes.
constexpr char kEncoderThreads[] = "8";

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

// The pictures to read, as a length in seconds: half a frame past the last, so that reading
// stops after it when older pictures (from a longer run into the same folder) follow. The
// trim filter then keeps exactly the run's own; a length in frames (-frames:v) would instead
// end the whole output there, cutting the sound's last packets.
std::string ReadingSeconds(int64_t frames, int32_t fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", (static_cast<double>(frames) + 0.5) / fps);
  return text;
}

std::vector<std::string> Start(const VideoJob& job) {
  return {job.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error",
          job.showStats ? "-stats" : "-nostats", "-y", "-filter_threads", kEncoderThreads};
}

void Append(std::vector<std::string>* to, const std::vector<std::string>& more) {
  to->insert(to->end(), more.begin(), more.end());
}

// H.264 High profile in 4:2:0, as a video site takes it; an odd size is padded by a black row
// or column, which 4:2:0 needs.
void AppendPictureEncoding(const std::string& firstFilters, std::vector<std::string>* to) {
  Append(to, {"-vf", firstFilters + "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264",
              "-profile:v", "high", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
              "-threads", kEncoderThreads});
}

// AAC at 192 kb/s, padded with silence to the pictures' length: the last picture is shown for
// a whole frame, and the sound lasts as long.
void AppendSoundEncoding(const VideoJob& job, std::vector<std::string>* to) {
  Append(to, {"-af", "apad=whole_len=" + std::to_string(job.soundFrames), "-c:a", "aac",
              "-b:a", "192k"});
}

void AppendPublishedOutput(const VideoJob& job, std::vector<std::string>* to) {
  Append(to, {"-movflags", "+faststart", "-f", "mp4", "file:" + job.output});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Encoding

ProgramEnd EncodePictures(const VideoJob& job) {
  std::vector<std::string> arguments = Start(job);
  Append(&arguments, {"-f", "image2", "-framerate", std::to_string(job.fps), "-start_number", "0",
                      "-t", ReadingSeconds(job.videoFrames, job.fps),
                      "-i", "file:" + SequencePattern(job.outDir),
                      "-f", "wav", "-i", "file:" + job.sound, "-map", "0:v", "-map", "1:a"});
  AppendPictureEncoding("trim=end_frame=" + std::to_string(job.videoFrames) + ",", &arguments);
  AppendSoundEncoding(job, &arguments);
  AppendPublishedOutput(job, &arguments);
  return Run(arguments);
}

bool StartFrameEncoder(const VideoJob& job, pid_t* child, int* input) {
  std::vector<std::string> arguments = Start(job);
  Append(&arguments, {"-f", "rawvideo", "-pix_fmt", "bgra", "-video_size",
                      std::to_string(job.width) + "x" + std::to_string(job.height),
                      "-framerate", std::to_string(job.fps), "-i", "pipe:0"});
  AppendPictureEncoding("", &arguments);
  Append(&arguments, {"-an", "-f", "mp4", "file:" + job.output});
  int ends[2];
  // Close-on-exec, so that ffmpeg holds only the reading end (as its standard input) and sees
  // the pipe's end when the capture closes its writing end.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  std::vector<char*> argv = ArgumentVector(arguments);
  std::string error;
  const bool started = toolfiles::SpawnChild(job.ffmpeg, argv.data(), ends[0], -1, child, &error);
  close(ends[0]);
  if (!started) {
    close(ends[1]);
    return false;
  }
  *input = ends[1];
  return true;
}

bool WriteFrame(int input, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(input, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

ProgramEnd FinishFrameEncoder(pid_t child, int input) {
  close(input);
  return EndOf(toolfiles::WaitChild(child));
}

ProgramEnd AddSound(const VideoJob& job, const std::string& silentVideo) {
  std::vector<std::string> arguments = Start(job);
  Append(&arguments, {"-f", "mp4", "-i", "file:" + silentVideo, "-f", "wav", "-i",
                      "file:" + job.sound, "-map", "0:v", "-map", "1:a", "-c:v", "copy"});
  AppendSoundEncoding(job, &arguments);
  AppendPublishedOutput(job, &arguments);
  return Run(arguments);
}

// ---------------------------------------------------------------------------------------------
// Checking

namespace {

// ffprobe's answer through a pipe, read to its end before ffprobe is waited for.
bool RunForAnswer(const std::vector<std::string>& arguments, std::string* answer,
                  ProgramEnd* end) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  std::vector<char*> argv = ArgumentVector(arguments);
  pid_t child = 0;
  std::string error;
  const bool started =
      toolfiles::SpawnChild(arguments[0], argv.data(), -1, ends[1], &child, &error);
  close(ends[1]);
  if (!started) {
    close(ends[0]);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (answer->size() < 65536) answer->append(buffer, static_cast<size_t>(got));
  }
  close(ends[0]);
  *end = EndOf(toolfiles::WaitChild(child));
  return true;
}

}  // namespace

bool CountStreams(const std::string& ffprobe, const std::string& path, StreamCounts* counts,
                  std::string* reason) {
  // Packets, not decoded frames: one H.264 packet a picture, and counting them reads only the
  // file's index and packet headers.
  std::string answer;
  ProgramEnd end;
  if (!RunForAnswer({ffprobe, "-v", "error", "-count_packets", "-show_entries",
                     "stream=codec_type,nb_read_packets", "-of", "csv=p=0", "file:" + path},
                    &answer, &end)) {
    *reason = "could not run " + ffprobe;
    return false;
  }
  if (!Succeeded(end)) {
    *reason = "ffprobe cannot read it (" + DescribeEnd(ffprobe, end) + ")";
    return false;
  }
  *counts = StreamCounts{};
  size_t at = 0;
  while (at < answer.size()) {
    size_t lineEnd = answer.find('\n', at);
    if (lineEnd == std::string::npos) lineEnd = answer.size();
    const std::string line = answer.substr(at, lineEnd - at);
    const size_t comma = line.find(',');
    if (comma != std::string::npos) {
      const int64_t n = std::atoll(line.c_str() + comma + 1);
      if (line.compare(0, comma, "video") == 0) counts->videoFrames += n;
      if (line.compare(0, comma, "audio") == 0) counts->soundPackets += n;
    }
    at = lineEnd + 1;
  }
  return true;
}

}  // namespace capture
