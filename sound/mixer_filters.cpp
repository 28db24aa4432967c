// The two global one-pole filters that run over each tick's chunk, and the switches of the
// feedback mode. The pattern commands S00..S2F and KSS_PlayModule drive them.
#include <algorithm>

#include "sound/mixer_internal.h"

namespace kss {
namespace {

constexpr double kTwoPi = 6.28318530717958647692;

int32_t Coefficient(double value) {
  return std::clamp(static_cast<int32_t>(value), 1, 1023);
}

void SetFlag(uint32_t flag, bool on) {
  if (on) {
    mixer.playFlags.fetch_or(flag);
  } else {
    mixer.playFlags.fetch_and(~flag);
  }
}

void LowPass(int32_t* values, int32_t count, int32_t channels) {
  FilterState& f = mixer.lowPass;
  for (int32_t c = 0; c < channels; ++c) {
    int64_t previous = f.previousOut[c];
    for (int32_t i = c; i < count * channels; i += channels) {
      previous = (int64_t{values[i]} * f.a + previous * f.b) >> 8;
      values[i] = static_cast<int32_t>(previous);
    }
    f.previousOut[c] = static_cast<int32_t>(previous);
  }
}

void HighPass(int32_t* values, int32_t count, int32_t channels) {
  FilterState& f = mixer.highPass;
  for (int32_t c = 0; c < channels; ++c) {
    int64_t previousIn = f.previousIn[c];
    int64_t previousOut = f.previousOut[c];
    for (int32_t i = c; i < count * channels; i += channels) {
      const int64_t x = values[i];
      previousOut = ((x + previousOut - previousIn) * f.h) >> 8;
      previousIn = x;
      values[i] = static_cast<int32_t>(previousOut);
    }
    f.previousIn[c] = static_cast<int32_t>(previousIn);
    f.previousOut[c] = static_cast<int32_t>(previousOut);
  }
}

}  // namespace

void SetFilterCutoff(Filter filter, int32_t hz) {
  const int32_t cutoff = std::clamp(hz, 10, 44100);
  const double w = kTwoPi * cutoff;
  const double rate = mixer.rate;
  FilterState& f = filter == kLowPass ? mixer.lowPass : mixer.highPass;
  f.cutoff = cutoff;
  if (filter == kLowPass) {
    f.a = Coefficient(256.0 * w / (rate + w));
    f.b = Coefficient(256.0 * rate / (rate + w));
  } else {
    f.h = Coefficient(256.0 * rate / (rate + w));
  }
}

void SetLowPassCutoff(int32_t hz) {
  SetFilterCutoff(kLowPass, hz);
  SetFlag(kLowPassOn, true);
}
void DisableLowPass() { SetFlag(kLowPassOn, false); }
void SetHighPassCutoff(int32_t hz) {
  SetFilterCutoff(kHighPass, hz);
  SetFlag(kHighPassOn, true);
}
void DisableHighPass() { SetFlag(kHighPassOn, false); }
void EnableFeedback() { SetFlag(kFeedback, true); }
void DisableFeedback() { SetFlag(kFeedback, false); }

void ApplyFilters(int32_t* values, int32_t count) {
  const uint32_t flags = mixer.playFlags.load(std::memory_order_relaxed);
  if (flags & kLowPassOn) LowPass(values, count, mixer.channels);
  if (flags & kHighPassOn) HighPass(values, count, mixer.channels);
}

}  // namespace kss
