// The mixer's set-up and teardown on the sound system's one mixer state (the one KSS_Mix,
// KSS_PlayModule and KSS_PlaySample use), for the front door (KSS_PreInit, KSS_Init,
// KSS_Shutdown) and for tools that mix without an output driver or a device list.
#pragma once

#include <cstdint>

// First-stage settings, already clamped by KSS_PreInit: silentTickLimit 1..100000,
// feedbackShift 1..4, ringLength 0..8192 frames.
void KSS_MixerPreInit(int32_t silentTickLimit, int32_t feedbackShift, int32_t ringLength);

// Stores format code (0..3), rate (Hz) and voice count, allocates the work buffer and builds the
// tables. Returns 1, or 0 with KSS_ERROR_NO_MEMORY when memory runs out.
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
