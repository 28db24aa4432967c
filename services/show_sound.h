// The sound settings the show starts its sound system with, in one place for the program and
// for the tools that mix the music as the show does (kss-render, the capture): what the mixer is
// set up with, and the setup dialog's first rows, which a viewer who only presses Enter gets.
#pragma once

#include <cstdint>

#include "sound/kss.h"

inline constexpr int32_t kSilentTickLimit = 300;  // ticks at volume 0 before a voice is freed
inline constexpr int32_t kFeedbackShift = 1;
inline constexpr int32_t kFeedbackRingLength = 2048;  // samples
inline constexpr int32_t kMixingVoices = 32;
inline constexpr int32_t kMusicMixVolume = 50;  // 0..128, in place of the module's own

// "Stereo, 44100Hz, 16bit" and "200 milliseconds".
inline constexpr int32_t kShowSoundFormat = KSS_FORMAT_16BIT_STEREO;
inline constexpr int32_t kShowSoundRate = 44100;  // Hz
inline constexpr int32_t kShowBufferMilliseconds = 200;
