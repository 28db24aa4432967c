// Recording stand-ins for the platform's device list and the output drivers; the platform's
// sleep really sleeps, so that the shutdown's wait can be timed.
#include "fake_output.h"

#include <cstdarg>
#include <cstdio>
#include <thread>

#include "platform/audio_devices.h"
#include "platform/thread.h"
#include "sound/kss.h"
#include "sound/output/drivers.h"

World world;

std::string Format(const char* format, ...) {
  char text[200];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

void PlatformSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int32_t PlatformListAudioDevices(PlatformAudioDeviceFound found, void* context) {
  if (world.listFails) return 0;
  for (const char* name : world.devices) {
    if (!found(name, name, context)) break;
  }
  return 1;
}

int32_t StartStreamingDriver(PlatformWindow* window, int32_t device, int32_t frequency,
                             int32_t format, int32_t bufferMs) {
  world.calls.push_back(Format("stream %s %d %d %d %d", window == kWindow ? "window" : "?", device,
                               frequency, format, bufferMs));
  if (world.streamingStartCode) KSS_LastError = world.streamingStartCode;
  return world.streamingStartResult;
}
int32_t StopStreamingDriver() {
  world.calls.push_back("stop stream");
  if (world.streamingStopCode) KSS_LastError = world.streamingStopCode;
  return world.streamingStopCode == 0;
}
int32_t StartSilentDriver(PlatformWindow* window) {
  world.calls.push_back(Format("silent %s", window == kWindow ? "window" : "?"));
  return world.silentStartResult;
}
int32_t StopSilentDriver() {
  world.calls.push_back("stop silent");
  return 1;
}
void WriteLog(const char* format, ...) {
  char text[200];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  world.log.push_back(text);
}

