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

// Both filters in one pass over the chunk, the channels of a frame side by side: each channel's
// chain depends only on its own earlier values, so the chains of a stereo frame overlap, and
// the high-pass takes each low-passed value as it comes out, exactly as a second pass would.
template <int32_t kChannels, bool kLowPass, bool kHighPass>
void RunFilters(int32_t* values, int32_t count) {
  FilterState& low = mixer.lowPass;
  FilterState& high = mixer.highPass;
  const int64_t a = low.a, b = low.b, h = high.h;
  int64_t lowOut[kChannels], highIn[kChannels], highOut[kChannels];
  for (int32_t c = 0; c < kChannels; ++c) {
    lowOut[c] = low.previousOut[c];
    highIn[c] = high.previousIn[c];
    highOut[c] = high.previousOut[c];
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t* frame = values + static_cast<size_t>(i) * kChannels;
    for (int32_t c = 0; c < kChannels; ++c) {
      int64_t x = frame[c];
      if constexpr (kLowPass) {
        lowOut[c] = (x * a + lowOut[c] * b) >> 8;
        x = static_cast<int32_t>(lowOut[c]);
      }
      if constexpr (kHighPass) {
        highOut[c] = ((x + highOut[c] - highIn[c]) * h) >> 8;
        highIn[c] = x;
        x = static_cast<int32_t>(highOut[c]);
      }
      frame[c] = static_cast<int32_t>(x);
    }
  }
  for (int32_t c = 0; c < kChannels; ++c) {
    if constexpr (kLowPass) low.previousOut[c] = static_cast<int32_t>(lowOut[c]);
    if constexpr (kHighPass) {
      high.previousIn[c] = static_cast<int32_t>(highIn[c]);
      high.previousOut[c] = static_cast<int32_t>(highOut[c]);
    }
  }
}

template <int32_t kChannels>
void RunFiltersOn(int32_t* values, int32_t count, bool lowPass, bool highPass) {
  if (lowPass && highPass) {
    RunFilters<kChannels, true, true>(values, count);
  } else if (lowPass) {
    RunFilters<kChannels, true, false>(values, count);
  } else if (highPass) {
    RunFilters<kChannels, false, true>(values, count);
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
  const bool lowPass = (flags & kLowPassOn) != 0, highPass = (flags & kHighPassOn) != 0;
  if (mixer.channels == 2) {
    RunFiltersOn<2>(values, count, lowPass, highPass);
  } else {
    RunFiltersOn<1>(values, count, lowPass, highPass);
  }
}

}  // namespace kss
