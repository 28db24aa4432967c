// Recording drivers in the front door's driver table, and the test program's log folder.
#include "fake_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "sound/kss.h"
#include "sound/kss_drivers.h"

namespace {

// A folder of this process's own: ctest runs each test in a process of its own, side by side.
const std::string& StateFolder() {
  static const std::string folder = [] {
    std::string pattern = testing::TempDir() + "kss-api-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    // Without a folder no test could run sensibly, hence the abort.
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

std::string LogPath() { return StateFolder() + "/emberbox/logfile.txt"; }

std::string LogText() {
  // A log that does not exist yet reads as empty text.
  std::ifstream file(LogPath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

int32_t ListDevices(PlatformAudioDeviceFound found, void* context) {
  if (world.listFails) return 0;
  for (const char* name : world.devices) {
    // The callback returning false ends the listing early, which still counts as success.
    if (!found(name, name, context)) break;
  }
  return 1;
}

const char* DeviceName(const OutputRequest& request) {
  const DeviceEntry* entry = request.devices;
  // Index 0 is the first entry of the linked list; an index past its end yields "none".
  for (int32_t i = 0; entry && i < request.deviceIndex; ++i) entry = entry->next;
  return entry ? entry->description : "none";
}

int32_t StartDevice(const OutputRequest& request) {
  world.calls.push_back(Format("stream %s %s %d %d %d",
                               request.window == kWindow ? "window" : "?", DeviceName(request),
                               request.frequency, request.format, request.bufferMs));
  return world.streamingStartResult;
}
int32_t StopDevice() {
  world.calls.push_back("stop stream");
  // The time is noted even when the stop is set to report failure.
  world.stoppedAt = std::chrono::steady_clock::now();
  return world.streamingStopFails ? 0 : 1;
}
int32_t StartSilent(const OutputRequest& request) {
  world.calls.push_back(Format("silent %s", request.window == kWindow ? "window" : "?"));
  return world.silentStartResult;
}
int32_t StopSilent() {
  world.calls.push_back("stop silent");
  world.stoppedAt = std::chrono::steady_clock::now();
  return 1;
}

const OutputDriver kRecordingSilent{"recording silent", nullptr, StartSilent, StopSilent};
const OutputDriver kRecordingDevices{"recording devices", ListDevices, StartDevice, StopDevice};

// Before any test runs: the log goes to the test's folder, and the front door to the drivers
// above.
const bool installed = [] {
  // This must precede any logging, since the variable decides where the log goes. It runs during
  // static initialisation, before main.
  setenv("XDG_STATE_HOME", StateFolder().c_str(), 1);
  InstallOutputDrivers(&kRecordingSilent, &kRecordingDevices);
  return true;
}();

}  // namespace

World world;

// A new World marks the present end of the log, so lines written earlier are left out of
// NewLogLines.
World::World() : logStart(LogText().size()) {}

std::string Format(const char* format, ...) {
  // Text beyond 199 characters is cut off by vsnprintf, not written past the buffer.
  char text[200];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

std::vector<std::string> NewLogLines() {
  const std::string text = LogText();
  std::vector<std::string> lines;
  // If the log is now shorter than the mark, the start is held to its end and no lines result.
  size_t at = std::min(world.logStart, text.size());
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // Each line keeps its newline, and an unfinished last line is returned as well.
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}
