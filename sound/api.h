// The sound system's public mixing, playing and loading operations over its one mixer state,
// and the last-error code they (and the front door's set-up, sound/kss.h) leave behind; also
// the mixer's set-up and teardown for the front door (KSS_PreInit, KSS_Init, KSS_Shutdown) and
// for tools that mix without an output driver or a device list.
#pragma once

#include <cstdint>

#include "sound/codes/codes.h"
#include "sound/kss_types.h"

extern int32_t KSS_LastError;  // 0..KSS_ERROR_CODES - 1; its text is KSS_ErrorText[code]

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

// First-stage settings, already clamped by KSS_PreInit: silentTickLimit 1..100000,
// feedbackShift 1..4, ringLength 0..8192 frames.
void KSS_MixerPreInit(int32_t silentTickLimit, int32_t feedbackShift, int32_t ringLength);

// Stores format code (0..3), rate (Hz) and voice count, allocates the work buffer and builds the
// tables. Returns 1, or 0 with KSS_ERROR_PARAMETER_RANGE for a format, rate or voice count it
// cannot mix with, KSS_ERROR_NO_MEMORY when memory runs out.
int32_t KSS_MixerSetup(int32_t format, int32_t rate, int32_t voiceCount);

// Clears the play flags: every later KSS_Mix writes silence.
void KSS_MixerStop();

// Releases the tables and the work buffer; KSS_Mix must not run any more.
void KSS_MixerRelease();

int32_t KSS_MixerRate();        // Hz, 0 before set-up
int32_t KSS_MixerVoiceCount();  // 0 before set-up

// For tools and tests that follow the song tick by tick (call on KSS_Mix's thread):
// the frames of the current tick that KSS_Mix has not handed out yet, and how often the current
// song has reached its end marker and restarted since KSS_PlayModule.
int32_t KSS_MixerPendingFrames();
int32_t KSS_MixerSongRestarts();
