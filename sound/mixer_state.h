// Bottom layer: the record that holds a mixer's whole state, its player's and its tables'. The
// caller owns it and hands it down: the mixer to the player, the player to the pattern
// commands, each of them to the voices, the filters and the tables. Data only; the public
// operations use the one record of the sound system (api.cpp).
//
// Threads: Mix runs on the output driver's thread and holds `lock` for the whole call, the
// ticks it renders included; PlayModule, StopModule, PlaySample, set-up and release take the
// same lock on the main thread. Everything here is touched only with it held. The driver
// starts before the mixer is set up and may still have a call in progress when the mixer is
// released (the silent driver's last tick can come after its timer was killed), so Mix does
// nothing while `ready` is clear, and release waits for a call in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>  // std::lock_guard

#include "platform/lock.h"
#include "sound/kss_types.h"
#include "sound/tables.h"

namespace kss {

enum PlayFlag : uint32_t {
  kPlaying = 1,
  kFeedback = 2,
  kLowPassOn = 4,
  kHighPassOn = 8,
};

enum Filter : int32_t { kLowPass = 0, kHighPass = 1 };

// The voice loops: the plain one (the definition), four frames per step with SSE2, and with
// SSSE3's byte shuffle (also what the page's WebAssembly build runs). All give the same values.
enum VoiceLoop : int32_t { kVoiceLoopPlain = 0, kVoiceLoopSse2 = 1, kVoiceLoopSsse3 = 2 };

struct FilterState {
  int32_t cutoff;           // Hz, 10..44100
  int32_t a, b;             // low-pass coefficients, x 256
  int32_t h;                // high-pass coefficient, x 256
  int32_t previousIn[2];    // per output channel
  int32_t previousOut[2];
};

struct MixerState {
  int32_t format = 0;      // 0..3: bit 0 16-bit, bit 1 stereo
  int32_t rate = 0;        // Hz; 0 before set-up
  int32_t voiceCount = 0;
  int32_t channels = 1;    // 1 mono, 2 stereo
  int32_t voiceLoop = kVoiceLoopPlain;  // chosen at set-up
  int64_t rateReciprocal = 0;  // 2^32 div rate
  std::atomic<uint32_t> playFlags{0};
  bool ready = false;  // set by set-up once everything here is written; cleared by release
  KSSModule* module = nullptr;  // the module last given to PlayModule

  int32_t silentTickLimit = 256;  // ticks, 1..100000
  int32_t feedbackShift = 1;      // 1..4
  int32_t ringLength = 0;         // frames, 0..8192

  Tables* tables = nullptr;
  int32_t* work = nullptr;     // the ring of chunks: (ringLength + longest tick) frames
  int32_t* chunk = nullptr;    // the current tick's frames inside `work`
  int32_t chunkFrames = 0;
  int32_t readIndex = 0;       // frames of the chunk already handed out
  int32_t ringOffset = 0;      // frames from the start of `work` where the next chunk goes

  FilterState lowPass{}, highPass{};
  int32_t randomIndex = 0;     // running index into Tables::random, 0..1023
  int32_t songRestarts = 0;    // end markers met since the last PlayModule

  PlatformLock lock;
};

}  // namespace kss
