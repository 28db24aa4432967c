// Recording drivers for tests of the sound system's front door, installed in its driver table
// for the whole test program: a "No Sound" driver and a device driver with a device list of the
// test's making. Each driver call is noted in world.calls, and world says what the platform has
// and how each driver call ends. The log is the real one, in a folder of the test's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct PlatformWindow;

struct World {
  bool listFails = false;
  std::vector<const char*> devices;  // nullptr: the platform's default device
  int32_t silentStartResult = 1;     // an OutputStartResult
  int32_t streamingStartResult = 1;  // an OutputStartResult
  bool streamingStopFails = false;
  std::vector<std::string> calls;
  std::chrono::steady_clock::time_point stoppedAt;  // when a driver was last stopped
  size_t logStart;  // bytes of the log when the world was made
  World();
};
extern World world;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The lines the log gained since the world was made.
std::vector<std::string> NewLogLines();

// The window the tests hand to KSS_Init; the drivers note whether they were given it.
inline PlatformWindow* const kWindow = reinterpret_cast<PlatformWindow*>(0x1234);
