// The output drivers, the sound system's log and its message boxes.
#pragma once

#include <cstdint>

struct PlatformWindow;

// Streams the mixer's output through the platform's audio device deviceIndex (counted from 0 in
// the order of deviceList). Returns 1, or 0 with KSS_ERROR_PARAMETER_RANGE (bad parameters) or
// KSS_ERROR_BAD_DEVICE (no such device), or after a warning box for a failing platform call.
int32_t StartStreamingDriver(PlatformWindow* window, int32_t deviceIndex, int32_t frequency,
                             int32_t format, int32_t bufferMs);
int32_t StopStreamingDriver();

// For "No Sound": a 100 ms timer on window that consumes the mixer's output in real time.
int32_t StartSilentDriver(PlatformWindow* window);
int32_t StopSilentDriver();

// Appends a printf-formatted text to the sound system's log.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Message boxes: "Korvo Sound System" returns when closed; "Fatal Error!!" then ends the
// process with exit code 1, from whichever thread.
void ShowWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ShowFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
