// The output drivers and their table, the sound system's log and its message boxes.
//
// The layer between the front door and the platform: the front door (sound/kss.cpp) picks a
// driver from the table below and starts it with the function that mixes (KSS_Mix); the
// drivers know nothing of the sound system above that function and their own headers.
#pragma once

#include <cstdint>

#include "platform/audio_devices.h"
#include "sound/output/devices.h"

struct PlatformWindow;

// Fills byteCount bytes at buffer in the format the mixer was set up with.
typedef void (*OutputMixFunction)(int32_t byteCount, void* buffer);

// What a driver is started with.
struct OutputRequest {
  PlatformWindow* window;     // the render window (the silent driver's timer lives on it)
  const DeviceEntry* devices;  // the listed devices, and the one to open, counted from 0
  int32_t deviceIndex;
  int32_t frequency;  // Hz
  int32_t format;     // output format code 0..3
  int32_t bufferMs;   // length of the looping buffer, 200..10000
  OutputMixFunction mix;
};

// How a start ends. A driver leaves the sound system's last-error code alone: the front door
// turns these into codes.
enum OutputStartResult : int32_t {
  OUTPUT_FAILED = 0,          // a platform call failed; a warning box has said which
  OUTPUT_STARTED = 1,
  OUTPUT_BAD_PARAMETERS = 2,  // frequency, format or buffer length out of range
  OUTPUT_NO_DEVICE = 3,       // the device list ends before the device
};

// One entry of the table. listDevices reports the devices the driver opens, in the manner of
// PlatformListAudioDevices (null for a driver that opens none); stop returns 1, or 0 after a
// warning box.
struct OutputDriver {
  const char* name;
  int32_t (*listDevices)(PlatformAudioDeviceFound found, void* context);
  int32_t (*start)(const OutputRequest& request);  // an OutputStartResult
  int32_t (*stop)();
};

// The platform's audio devices, each played through a looping buffer that a streaming thread
// refills with what has been played since its last wake-up.
extern const OutputDriver kStreamingDriver;
// "No Sound": a 100 ms timer on the window that consumes the mixer's output in real time (the
// mixer runs at 8-bit mono 1000 Hz for it: a byte is a millisecond).
extern const OutputDriver kSilentDriver;
// Nothing at all, for tools and tests that call KSS_Mix themselves: it starts and stops without
// touching the platform and lists one device, "Null output".
extern const OutputDriver kNullDriver;

// The drivers' start and stop, also for tests that run a driver by itself.
int32_t StartStreamingDriver(const OutputRequest& request);
int32_t StopStreamingDriver();
int32_t StartSilentDriver(const OutputRequest& request);
int32_t StopSilentDriver();

// Appends a printf-formatted text to the sound system's log.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Message boxes: "Korvo Sound System" returns when closed; "Fatal Error!!" then ends the
// process with exit code 1, from whichever thread.
void ShowWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ShowFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
