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

#include "sound/kss_types.h"

struct PlatformWindow;  // the render window the output driver attaches to

// Output format codes: bit 0 set = 16-bit samples, bit 1 set = stereo.
enum : int32_t {
  KSS_FORMAT_8BIT_MONO = 0,
  KSS_FORMAT_16BIT_MONO = 1,
  KSS_FORMAT_8BIT_STEREO = 2,
  KSS_FORMAT_16BIT_STEREO = 3,
};

// Codes of KSS_LastError; KSS_ErrorText holds their texts. Codes the table lists but this
// system never sets are named all the same, so that no code is a bare number.
enum : int32_t {
  KSS_ERROR_NONE = 0,
  KSS_ERROR_NO_MEMORY = 1,
  KSS_ERROR_FILE_NOT_FOUND = 2,          // never set
  KSS_ERROR_DPMI = 3,                    // never set
  KSS_ERROR_USER_ABORT = 4,              // never set
  KSS_ERROR_CONVENIENCE = 5,             // a refused sound-effect start
  KSS_ERROR_IT_PRE_202 = 16,
  KSS_ERROR_IT_NO_INSTRUMENTS = 17,
  KSS_ERROR_IT_NO_LINEAR_SLIDES = 18,
  KSS_ERROR_IT_OLD_EFFECTS = 19,
  KSS_ERROR_IT_COMPATIBLE_GXX = 20,      // never set
  KSS_ERROR_IT_NO_ORDERS = 21,
  KSS_ERROR_MALFORMED_MODULE = 22,       // no text in the table
  KSS_ERROR_BAD_DEVICE = 32,
  KSS_ERROR_NO_SOUNDCARD = 33,           // never set
  KSS_ERROR_DATA_TYPE = 34,              // never set
  KSS_ERROR_IRQ_DMA = 35,                // never set
  KSS_ERROR_PREINIT_RANGE = 36,          // never set
  KSS_ERROR_PARAMETER_RANGE = 37,
  KSS_ERROR_DIRECT_SOUND = 48,
  KSS_ERROR_NO_SOUND_DRIVER = 49,
  KSS_ERROR_CODES = 64,                  // entries of KSS_ErrorText
};

extern int32_t KSS_LastError;                           // 0..63
extern const char* const KSS_ErrorText[KSS_ERROR_CODES];  // "[KSS] ..."; unlisted codes are ""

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

// Modules. The image is the whole file; imageSize bounds every read of it.
// KSS_LoadIT refuses, in this order: a created-with version below 0x202, no instruments, no
// linear slides, old effects, no order to play (KSS_ERROR_IT_*). A module whose header,
// tables, offsets, counts, lengths or envelope nodes lead outside the image or the 25 envelope
// nodes is refused with KSS_ERROR_MALFORMED_MODULE, before anything outside the image is read;
// the error table has no text for it. Allocation failures give KSS_ERROR_NO_MEMORY; nothing of
// a refused module stays allocated. Load after KSS_Init: the module gets one voice per mixer
// voice.
KSSModule* KSS_LoadIT(const uint8_t* image, int32_t imageSize, int32_t resampleToMixRate);
int32_t KSS_PlayModule(KSSModule* module);
int32_t KSS_StopModule();

// Sound effects: data is signed 8-bit or 16-bit little-endian, kept alive by the caller.
int32_t KSS_PlaySample(const void* data, int32_t bits, int32_t length, int32_t rate,
                       int32_t volume, int32_t pan);

// Fills byteCount bytes (whole frames only) in the format set up by KSS_Init.
void KSS_Mix(int32_t byteCount, void* buffer);

// The streaming driver's looping buffer for a format code, a rate and a buffer length in
// milliseconds, for a front end that mixes through a buffer of its own instead of a driver and
// must hear the echo the show hears: its length in bytes (0 for parameters the driver refuses)
// and the byte of silence it starts filled with.
struct KSSStreamBuffer {
  int32_t bytes;
  uint8_t silence;
};
KSSStreamBuffer KSS_StreamBufferOf(int32_t format, int32_t frequency, int32_t bufferMs);
