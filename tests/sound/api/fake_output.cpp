// Recording drivers in the front door's driver table, and the test program's log folder.
#include "fake_output.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/user_folder.h"
#include "sound/kss.h"
#include "sound/kss_drivers.h"
#include "tests/support/scratch/scratch_folder.h"

namespace {

// A folder of this process's own: ctest runs each test in a process of its own, side by side.
const std::string& StateFolder() {
  static const std::string folder = MakeScratchFolder("kss-api-");
  return folder;
}

// Where the platform keeps the log: under the folder above where a variable moves it (Linux,
// the browser), else the user's own (Windows: the local application data of Wine's prefix).
std::string LogPath() {
  char folder[1024];
  const char* reason = nullptr;
  if (!PlatformUserFolder(folder, sizeof folder, &reason)) std::abort();
  return std::string(folder) + PlatformPathSeparator + "logfile.txt";
}

// Read as the text it is: Windows ends its lines with CR LF, which text mode reads as LF.
std::string LogText() {
  std::ifstream file(LogPath());
  return std::string(std::istreambuf_iterator<char>(file), {});
}

int32_t ListDevices(PlatformAudioDeviceFound found, void* context) {
  if (world.listFails) return 0;
  for (const char* name : world.devices) {
    if (!found(name, name, context)) break;
  }
  return 1;
}

const char* DeviceName(const OutputRequest& request) {
  const DeviceEntry* entry = request.devices;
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
  SetEnvironment("XDG_STATE_HOME", StateFolder().c_str());
  // Where the folder is the user's own, a log of an earlier run may be there: each test
  // starts without one, as it does in a folder of its own.
  std::filesystem::remove(LogPath());
  InstallOutputDrivers(&kRecordingSilent, &kRecordingDevices);
  return true;
}();

}  // namespace

World world;

World::World() : logStart(LogText().size()) {}

std::string Format(const char* format, ...) {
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
  size_t at = std::min(world.logStart, text.size());
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}
