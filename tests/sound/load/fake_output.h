// Recording stand-ins for the platform's device list and the output drivers, for tests of the
// sound system's front door built from its sources: each call is noted in world.calls, each log
// line in world.log, and world says what the platform has and how each driver call ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct PlatformWindow;

struct World {
  bool listFails = false;
  std::vector<const char*> devices;  // nullptr: the platform's default device
  int32_t silentStartResult = 1;
  int32_t streamingStartResult = 1;
  int32_t streamingStartCode = 0;  // left in KSS_LastError by a failing start
  int32_t streamingStopCode = 0;
  int32_t mixerSetupResult = 1;  // for a stand-in mixer
  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::chrono::steady_clock::time_point stoppedAt, releasedAt;
};
extern World world;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The window the tests hand to KSS_Init; the stand-ins note whether they were given it.
inline PlatformWindow* const kWindow = reinterpret_cast<PlatformWindow*>(0x1234);
