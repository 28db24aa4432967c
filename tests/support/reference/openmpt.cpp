// The openmpt123 runner: files in the test's temporary folder, one shell command per run.
#include "tests/support/reference/openmpt.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace reference {
namespace {

// Renders a module by way of the shell: the image is written to a temporary file, openmpt123 plays
// it with its output and log redirected to two more files, and these are read back before all
// three are removed. ReportField then picks a value out of the log text, and DurationSeconds turns
// a time among those values into a number.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TEST_TMPDIR");
  if (folder == nullptr) folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr ? folder : "/tmp") + "/";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool OpenmptAvailable() {
  // The shell looks the name up without running the player.
  return std::system("command -v openmpt123 >/dev/null 2>&1") == 0;
}

OpenmptRun RenderWithOpenmpt(const std::vector<uint8_t>& image, const std::string& tag) {
  // The process id keeps parallel test processes apart.
  const std::string base = TemporaryFolder() + "openmpt-" + tag + "-" + std::to_string(getpid());
  const std::string modulePath = base + ".it";
  {
    std::ofstream out(modulePath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }
  const std::string command =
      "openmpt123 --batch --verbose --stdout --samplerate 44100 --channels 2 --no-float --filter 1"
      " --ramping 0 --stereo 100 --gain 0 --dither 0 --repeat 0 --ctl play.at_end=stop '" +
      modulePath + "' >'" + base + ".raw' 2>'" + base + ".log' </dev/null";
  OpenmptRun run;
  const int status = std::system(command.c_str());
  // A run ended by a signal gives -1; a shell that cannot find the program gives 127.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.report = ReadFile(base + ".log");
  const std::string raw = ReadFile(base + ".raw");
  // Counts single 16-bit values, so one stereo frame fills two entries; an odd last byte is
  // dropped.
  run.frames.resize(raw.size() / 2);
  for (size_t i = 0; i < run.frames.size(); ++i) {
    // Low byte first: FE FF becomes -2. The casts to uint8_t stop a negative char from spreading
    // its sign over the other byte.
    run.frames[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                         static_cast<uint8_t>(raw[2 * i + 1]) << 8);
  }
  std::remove(modulePath.c_str());
  std::remove((base + ".raw").c_str());
  std::remove((base + ".log").c_str());
  return run;
}

// The key must be non-empty, as the search moves on by its length.
std::string ReportField(const std::string& report, const std::string& key) {
  size_t at = 0;
  while ((at = report.find(key, at)) != std::string::npos) {
    const bool startsLine = at == 0 || report[at - 1] == '\n' || report[at - 1] == '\r';
    size_t colon = report.find(": ", at);
    // Only dots may stand between key and colon: "Duration" matches "Duration...: 00:51.200",
    // while "Dura" fails on the "t".
    if (startsLine && colon != std::string::npos &&
        report.find_first_not_of('.', at + key.size()) == colon) {
      const size_t end = report.find_first_of("\r\n", colon);
      return report.substr(colon + 2, end == std::string::npos ? end : end - colon - 2);
    }
    at += key.size();
  }
  return "";
}

double DurationSeconds(const std::string& text) {
  int minutes = 0;
  double seconds = 0;
  // Both parts must parse: "01:05.5" gives 65.5, and a bare "51.2" gives -1.
  if (std::sscanf(text.c_str(), "%d:%lf", &minutes, &seconds) != 2) return -1;
  return minutes * 60.0 + seconds;
}

}  // namespace reference
