// Fuzz entry for the IT loader alone: every input is loaded (with or without resampling, by its
// last bit, to one of a few mix rates, by the bits above it), and every table of what it
// accepts is read through to its last byte, so that a length or a pointer the loader got wrong
// is a sanitizer report here rather than a wrong read in the player later. The invariants that
// the player and the mixer rely on are checked as well; the player runs in kss_play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound/it_format.h"
#include "sound/it_loader.h"

namespace {

constexpr int32_t kVoices = 32;
constexpr int32_t kMixRates[] = {44100, 48000, 22050, 8000};

// Every byte read lands here, so that no read is optimised away.
volatile uint8_t sink;

void Require(bool holds) {
  if (!holds) std::abort();
}

void ReadBytes(const void* data, int64_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint8_t sum = 0;
  for (int64_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  sink = sum;
}

void CheckOrders(const KSSModule& module) {
  Require(module.orderCount > 0 && module.orders != nullptr);
  for (int32_t i = 0; i < module.orderCount; ++i) {
    const uint8_t entry = module.orders[i];
    Require(entry >= kOrderSkip || entry < module.patternCount);
  }
}

void CheckPatterns(const KSSModule& module) {
  Require(module.patternCount >= 0 && module.patterns != nullptr);
  ReadBytes(module.patterns, int64_t{module.patternCount + 1} * sizeof(KSSPattern));
  for (int32_t i = 0; i < module.patternCount; ++i) {
    const KSSPattern& pattern = module.patterns[i];
    Require(pattern.packedData != nullptr && pattern.packedLength >= 0 && pattern.rows >= 0);
    ReadBytes(pattern.packedData, pattern.packedLength);
  }
}

// While a loop's flag is set its ends lie inside the sample: the mixer reads without checking.
void CheckLoop(int32_t flags, int32_t loopFlags, int32_t start, int32_t end, int32_t length) {
  if (flags & loopFlags) Require(0 <= start && start < end && end <= length);
}

void CheckSamples(const KSSModule& module) {
  Require(module.sampleCount >= 0 && module.samples != nullptr);
  ReadBytes(module.samples, int64_t{module.sampleCount + 1} * sizeof(KSSSample));
  for (int32_t i = 0; i < module.sampleCount; ++i) {
    const KSSSample& sample = module.samples[i];
    Require(sample.length >= 0);
    if (sample.length > 0) {
      Require(sample.data != nullptr);
      const int64_t width = (sample.flags & kSampleFlag16Bit) ? 2 : 1;
      ReadBytes(sample.data, width * sample.length);
    }
    CheckLoop(sample.flags, kSampleFlagLoop | kSampleFlagPingPongLoop, sample.loopStart,
              sample.loopEnd, sample.length);
    CheckLoop(sample.flags, kSampleFlagSustainLoop | kSampleFlagPingPongSustain,
              sample.sustainStart, sample.sustainEnd, sample.length);
  }
}

void CheckEnvelope(const KSSEnvelope& envelope) {
  Require(envelope.values != nullptr && envelope.lastTick >= 0);
  ReadBytes(envelope.values, int64_t{envelope.lastTick} + 1);
}

void CheckInstruments(const KSSModule& module) {
  Require(module.instrumentCount >= 0 && module.instruments != nullptr);
  ReadBytes(module.instruments, int64_t{module.instrumentCount + 1} * sizeof(KSSInstrument));
  const KSSSample* firstSample = module.samples;
  const KSSSample* pastSamples = module.samples + module.sampleCount;
  for (int32_t i = 0; i < module.instrumentCount; ++i) {
    const KSSInstrument& instrument = module.instruments[i];
    CheckEnvelope(instrument.volumeEnvelope);
    CheckEnvelope(instrument.panEnvelope);
    CheckEnvelope(instrument.pitchEnvelope);
    for (const KSSKeyboardEntry& entry : instrument.keyboard) {
      Require(entry.sample == nullptr ||
              (entry.sample >= firstSample && entry.sample < pastSamples));
    }
  }
}

void CheckModule(const KSSModule& module) {
  ReadBytes(&module, sizeof module);
  Require(module.voiceCount == kVoices && module.voices != nullptr);
  ReadBytes(module.voices, int64_t{module.voiceCount + 1} * sizeof(KSSVoice));
  CheckOrders(module);
  CheckPatterns(module);
  CheckSamples(module);
  CheckInstruments(module);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000000) return 0;
  const uint8_t last = size > 0 ? data[size - 1] : 0;
  const int32_t resample = last & 1;
  const int32_t mixRate = kMixRates[(last >> 1) % (sizeof kMixRates / sizeof kMixRates[0])];
  int32_t error = 0;
  KSSModule* module =
      LoadModule(data, static_cast<int32_t>(size), resample, mixRate, kVoices, &error);
  if (module) CheckModule(*module);
  ReleaseModule(module);
  return 0;
}
