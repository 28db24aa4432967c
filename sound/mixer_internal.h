// The mixer's process-wide state, its tables, and the operations that the mixer, the player,
// the pattern commands and the sound effects share. Internal to kss_core.
//
// Threads: KSS_Mix runs on the output driver's thread and holds `lock` for the whole call, the
// ticks it renders included; KSS_PlayModule, KSS_StopModule, KSS_PlaySample, set-up and release
// take the same lock on the main thread. Everything here is touched only with it held. The
// driver starts before the mixer is set up and may still have a call in progress when the
// mixer is released (the silent driver's last tick can come after its timer was killed), so
// KSS_Mix does nothing while `ready` is clear, and release waits for a call in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>  // std::lock_guard

#include "platform/lock.h"
#include "sound/kss_types.h"

namespace kss {

enum PlayFlag : uint32_t {
  kPlaying = 1,
  kFeedback = 2,
  kLowPassOn = 4,
  kHighPassOn = 8,
};

enum Filter : int32_t { kLowPass = 0, kHighPass = 1 };

// All integer; built once at set-up.
struct Tables {
  int32_t volume[256][512];  // [g][b] = (signed b) x g, [g][256 + b] = (b x g) >> 8
  int32_t waveform[4][256];  // sine, ramp down, square, random; +-65536 full swing
  int32_t pitch[257][65];    // [fine pitch + 128][pitch envelope + 32]: ratio - 1, x 8192
  int32_t slide[512];        // E/F parameter: ratio - 1 x 4096; 256 + p with the exponent negated
  int32_t portamento[512];   // G speed: ratio - 1 x 4096; 256 + v downwards
  int32_t arpeggio[16];      // 2^(n/12) x 4096
  int32_t random[1024];      // 0..32767
  int32_t cutoffSlide[32];   // S1y/S2y: ratio - 1 x 4096; 16 + w downwards
};

struct FilterState {
  int32_t cutoff;           // Hz, 10..44100
  int32_t a, b;             // low-pass coefficients, x 256
  int32_t h;                // high-pass coefficient, x 256
  int32_t previousIn[2];    // per output channel
  int32_t previousOut[2];
};

struct Mixer {
  int32_t format = 0;      // 0..3: bit 0 16-bit, bit 1 stereo
  int32_t rate = 0;        // Hz; 0 before set-up
  int32_t voiceCount = 0;
  int32_t channels = 1;    // 1 mono, 2 stereo
  int64_t rateReciprocal = 0;  // 2^32 div rate
  std::atomic<uint32_t> playFlags{0};
  bool ready = false;  // set by set-up once everything here is written; cleared by release
  KSSModule* module = nullptr;  // the module last given to KSS_PlayModule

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
  int32_t songRestarts = 0;    // end markers met since the last KSS_PlayModule

  PlatformLock lock;
};

extern Mixer mixer;

// Mixer (mixer.cpp, mixer_filters.cpp)
void FreeVoice(KSSVoice* voice);
int32_t NextRandom();  // the next RandomTable value
void UpdateVoice(const KSSModule* module, KSSVoice* voice);
void MixVoice(KSSVoice* voice, int32_t* frames, int32_t count);  // mixer_voice.cpp
void SetFilterCutoff(Filter filter, int32_t hz);  // keeps whether the filter is on
void SetLowPassCutoff(int32_t hz);
void DisableLowPass();
void SetHighPassCutoff(int32_t hz);
void DisableHighPass();
void EnableFeedback();
void DisableFeedback();
void ApplyFilters(int32_t* frames, int32_t count);
// Chunk values to output samples: count values (not frames), 16-bit little-endian or 8-bit
// unsigned, clipped; with feedback, what out already holds is added first.
void ConvertChunk(const int32_t* values, uint8_t* out, int32_t count, bool sixteen, bool feedback);
int32_t FramesPerTick(int32_t tempo);

// Player (player.cpp)
void ResetForPlay(KSSModule* module);  // what KSS_PlayModule does, without taking the lock
void AdvancePlayer(KSSModule* module);  // one tick: counters, orders, and the row on tick 0
void StartNote(KSSModule* module, KSSChannel* channel, int32_t note, int32_t instrument);
void StepEnvelopes(KSSVoice* voice);
// Voice choice for a note (forNote) or a sound effect; the voice comes back freed. Null only
// when the module has no voices.
KSSVoice* AllocateVoice(KSSModule* module, bool forNote);
KSSVoice* ActiveVoice(const KSSChannel* channel);  // the channel's voice when it sounds

// Pattern commands and the volume column (pattern_commands.cpp)
void ApplyVolumeColumn(KSSModule* module, KSSChannel* channel, int32_t value);
void ApplyEffect(KSSModule* module, KSSChannel* channel, int32_t command, int32_t parameter);
void RunChannelRoutines(KSSModule* module, KSSChannel* channel);
int32_t PortamentoSpeedOfColumn(int32_t x);  // volume-column g speeds, x 0..9

}  // namespace kss
