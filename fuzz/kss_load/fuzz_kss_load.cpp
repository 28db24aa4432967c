// Fuzz entry for the IT loader: every input is loaded (with or without resampling, by its last
// bit), and what the loader accepts is played for a few hundred ticks, so that the player and
// the mixer meet every record the loader lets through.
#include <cstddef>
#include <cstdint>

#include "sound/it_loader.h"
#include "sound/kss.h"
#include "sound/mixer.h"

namespace {

// A low rate keeps ticks short (80 frames at tempo 125), so each input stays quick; stereo
// 16-bit exercises the pan gains and the widest output conversion.
constexpr int32_t kMixRate = 4000;
constexpr int32_t kVoices = 32;
constexpr int32_t kTicks = 300;
constexpr int32_t kBytesPerTickAt125 = (2 * kMixRate + kMixRate / 2) / 125 * 4;
constexpr int32_t kChunkBytes = 4000;

uint8_t output[kChunkBytes];

bool SetUpMixer() {
  KSS_MixerPreInit(300, 1, 2048);
  return KSS_MixerSetup(KSS_FORMAT_16BIT_STEREO, kMixRate, kVoices) != 0;
}

void Play(KSSModule* module) {
  module->mixVolume = 50;
  KSS_PlayModule(module);
  for (int32_t left = kTicks * kBytesPerTickAt125; left > 0; left -= kChunkBytes) {
    KSS_Mix(left < kChunkBytes ? left : kChunkBytes, output);
  }
  KSS_StopModule();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool mixerReady = SetUpMixer();
  if (size > 0x1000000) return 0;
  int32_t resample = size > 0 ? data[size - 1] & 1 : 0;
  KSSModule* module = KSS_LoadIT(data, static_cast<int32_t>(size), resample);
  if (!module) return 0;
  if (mixerReady) Play(module);
  ReleaseModule(module);
  return 0;
}
