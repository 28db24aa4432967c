// Fuzz entry for the player and the mixer over what the IT loader accepts: every input is loaded
// (with or without resampling, by its last bit) and played for 480 ticks in the show's format,
// 16-bit stereo, but at 8000 Hz so that a tick is a few hundred frames rather than a thousand,
// with sound effects started on the way at every edge of KSS_PlaySample's arguments. A tick that
// does not come (a player that stops advancing) or a mix that does not end is a finding as much
// as a crash. The loader's own tables are walked by kss_load, many times faster.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound/it_loader.h"
#include "sound/kss.h"
#include "sound/api.h"

namespace {

constexpr int32_t kMixRate = 8000;
constexpr int32_t kVoices = 32;
constexpr int32_t kTicks = 480;
constexpr int32_t kTicksPerEffect = 7;
constexpr int32_t kFrameBytes = 4;
// The longest tick: tempo 32.
constexpr int32_t kLongestTickBytes = (2 * kMixRate + kMixRate / 2) / 32 * kFrameBytes;

uint8_t output[kLongestTickBytes];

// Sample data for the sound effects: a ramp through every byte value.
struct EffectData {
  uint8_t bytes[4096];
  EffectData() {
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 37);
  }
} effectData;

struct EffectCall {
  bool withData;
  int32_t bits, length, rate, volume, pan;
};

// Both ends of every argument's range and one step past each, plus lengths that leave a 16-bit
// sound with no or one whole sample and rates far from the mix rate.
constexpr int32_t kAllData = sizeof EffectData::bytes;
constexpr EffectCall kEffectCalls[] = {
    {true, 8, 1925, 22050, 10, 0},          // the key beep
    {false, 8, 100, 22050, 10, 0},          // no data
    {true, 7, 100, 22050, 10, 0},           {true, 9, 100, 22050, 10, 0},
    {true, 15, 100, 22050, 10, 0},          {true, 17, 100, 22050, 10, 0},
    {true, 0, 100, 22050, 10, 0},           {true, -8, 100, 22050, 10, 0},
    {true, 8, 0, 22050, 10, 0},             {true, 8, -1, 22050, 10, 0},
    {true, 8, 1, 22050, 10, 0},             {true, 16, 1, 22050, 10, 0},
    {true, 16, 2, 22050, 10, 0},            {true, 16, 3, 22050, 10, 0},
    {true, 8, kAllData, 22050, 10, 0},      {true, 16, kAllData, 22050, 10, 0},
    {true, 8, 100, 0, 10, 0},               {true, 8, 100, -1, 10, 0},
    {true, 8, 100, 1, 10, 0},               {true, 8, kAllData, 1, 256, 0},
    {true, 8, kAllData, INT32_MAX, 256, 0}, {true, 16, kAllData, INT32_MAX, 256, 32},
    {true, 8, 100, 22050, -1, 0},           {true, 8, 100, 22050, 0, 0},
    {true, 8, 100, 22050, 256, 0},          {true, 8, 100, 22050, 257, 0},
    {true, 8, 100, 22050, INT32_MIN, 0},    {true, 8, 100, 22050, INT32_MAX, 0},
    {true, 8, 100, 22050, 10, -33},         {true, 8, 100, 22050, 10, -32},
    {true, 8, 100, 22050, 10, 32},          {true, 8, 100, 22050, 10, 33},
    {true, 8, 100, 22050, 10, INT32_MIN},   {true, 16, kAllData, 44100, 256, -32},
};
constexpr int32_t kEffectCallCount = sizeof kEffectCalls / sizeof kEffectCalls[0];
static_assert(kTicks >= 2 * kEffectCallCount * kTicksPerEffect);

void StartEffect(const EffectCall& call) {
  KSS_PlaySample(call.withData ? effectData.bytes : nullptr, call.bits, call.length, call.rate,
                 call.volume, call.pan);
}

// One tick: its first frame makes the mixer render it, the rest of its chunk follows.
void MixOneTick() {
  KSS_Mix(kFrameBytes, output);
  const int32_t rest = KSS_MixerPendingFrames();
  if (rest < 0 || rest * kFrameBytes > kLongestTickBytes - kFrameBytes) std::abort();
  KSS_Mix(rest * kFrameBytes, output + kFrameBytes);
}

void Play(KSSModule* module) {
  StartEffect(kEffectCalls[0]);  // no module is playing yet: refused
  module->mixVolume = 50;
  KSS_PlayModule(module);
  for (int32_t tick = 0; tick < kTicks; ++tick) {
    // The effects come every few ticks, all of them twice over the run.
    if (tick % kTicksPerEffect == 0) {
      StartEffect(kEffectCalls[(tick / kTicksPerEffect) % kEffectCallCount]);
    }
    if (tick == kTicks / 2) {  // a stop and a restart halfway
      KSS_StopModule();
      KSS_Mix(sizeof output, output);
      KSS_PlayModule(module);
    }
    MixOneTick();
  }
  KSS_StopModule();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000000) return 0;
  // A fresh set-up per input: nothing of an earlier input (random index, filter histories, the
  // module last played) reaches the next, so every finding replays alone.
  KSS_MixerPreInit(300, 1, 2048);
  if (!KSS_MixerSetup(KSS_FORMAT_16BIT_STEREO, kMixRate, kVoices)) return 0;
  const int32_t resample = size > 0 ? data[size - 1] & 1 : 0;
  KSSModule* module = KSS_LoadIT(data, static_cast<int32_t>(size), resample);
  if (module) Play(module);
  KSS_MixerRelease();
  ReleaseModule(module);
  return 0;
}
