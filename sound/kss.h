// KSS: the sound system's public interface.
//
// Every operation returns 1 (or a pointer, or a voice number) on success and 0 (or null) on
// failure, leaving the reason in KSS_LastError, whose text is KSS_ErrorText[code].
// Calling order: KSS_EnumerateDevices; the device queries; KSS_SetDevice; KSS_PreInit; KSS_Init;
// then KSS_LoadIT, KSS_PlayModule, KSS_StopModule and KSS_PlaySample in any order;
// finally KSS_Shutdown. All of them are called on the application's main thread; the output
// driver calls KSS_Mix on its own thread.
#pragma once

#include <cstdint>

#include "sound/api.h"        // the mixing, playing and loading operations, KSS_LastError
#include "sound/codes/codes.h"  // the format and error codes, KSS_ErrorText
#include "sound/kss_types.h"

struct PlatformWindow;  // the render window the output driver attaches to

// Devices and set-up. Device 0 is "No Sound" (the silent driver, mixing 8-bit mono at 1000 Hz
// whatever KSS_Init is given); devices 1.. are the platform's outputs. A second listing replaces
// the first. KSS_Shutdown returns 1 unless stopping the driver fails, and forgets the devices
// and the selection, so that no name it handed out is read after it is freed.
int32_t KSS_EnumerateDevices();
int32_t KSS_GetDeviceCount();
const char* KSS_GetDeviceName(int32_t index);
int32_t KSS_GetDefaultDevice();
int32_t KSS_SetDevice(int32_t index);
int32_t KSS_PreInit(int32_t silentTickLimit, int32_t bufferMs, int32_t feedbackShift,
                    int32_t ringLength);
int32_t KSS_Init(PlatformWindow* window, int32_t format, int32_t frequency, int32_t voiceCount);
int32_t KSS_Shutdown();

// The streaming driver's looping buffer for a format code, a rate and a buffer length in
// milliseconds, for a front end that mixes through a buffer of its own instead of a driver and
// must hear the echo the show hears: its length in bytes (0 for parameters the driver refuses)
// and the byte of silence it starts filled with.
struct KSSStreamBuffer {
  int32_t bytes;
  uint8_t silence;
};
KSSStreamBuffer KSS_StreamBufferOf(int32_t format, int32_t frequency, int32_t bufferMs);
