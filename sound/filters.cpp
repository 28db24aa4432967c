// Bottom layer: the two global one-pole filters that run over each tick's chunk, and the
// switches of the feedback mode. The pattern commands S00..S2F and KSS_PlayModule drive them.
#include <algorithm>

#include "sound/filters.h"

namespace kss {
namespace {

constexpr double kTwoPi = 6.28318530717958647692;

int32_t Coefficient(double value) {
  return std::clamp(static_cast<int32_t>(value), 1, 1023);
}

void SetFlag(MixerState* state, uint32_t flag, bool on) {
  if (on) {
    state->playFlags.fetch_or(flag);
  } else {
    state->playFlags.fetch_and(~flag);
  }
}

// Both filters in one pass over the chunk, the channels of a frame side by side: each channel's
// chain depends only on its own earlier values, so the chains of a stereo frame overlap, and
// the high-pass takes each low-passed value as it comes out, exactly as a second pass would.
template <int32_t kChannels, bool kLowPass, bool kHighPass>
void RunFilters(MixerState* state, int32_t* values, int32_t count) {
  FilterState& low = state->lowPass;
  FilterState& high = state->highPass;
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
void RunFiltersOn(MixerState* state, int32_t* values, int32_t count, bool lowPass,
                  bool highPass) {
  if (lowPass && highPass) {
    RunFilters<kChannels, true, true>(state, values, count);
  } else if (lowPass) {
    RunFilters<kChannels, true, false>(state, values, count);
  } else if (highPass) {
    RunFilters<kChannels, false, true>(state, values, count);
  }
}

}  // namespace

void SetFilterCutoff(MixerState* state, Filter filter, int32_t hz) {
  const int32_t cutoff = std::clamp(hz, 10, 44100);
  const double w = kTwoPi * cutoff;
  const double rate = state->rate;
  FilterState& f = filter == kLowPass ? state->lowPass : state->highPass;
  f.cutoff = cutoff;
  if (filter == kLowPass) {
    f.a = Coefficient(256.0 * w / (rate + w));
    f.b = Coefficient(256.0 * rate / (rate + w));
  } else {
    f.h = Coefficient(256.0 * rate / (rate + w));
  }
}

void SetLowPassCutoff(MixerState* state, int32_t hz) {
  SetFilterCutoff(state, kLowPass, hz);
  SetFlag(state, kLowPassOn, true);
}
void DisableLowPass(MixerState* state) { SetFlag(state, kLowPassOn, false); }
void SetHighPassCutoff(MixerState* state, int32_t hz) {
  SetFilterCutoff(state, kHighPass, hz);
  SetFlag(state, kHighPassOn, true);
}
void DisableHighPass(MixerState* state) { SetFlag(state, kHighPassOn, false); }
void SwitchFilter(MixerState* state, Filter filter, bool on) {
  SetFlag(state, filter == kLowPass ? kLowPassOn : kHighPassOn, on);
}
void EnableFeedback(MixerState* state) { SetFlag(state, kFeedback, true); }
void DisableFeedback(MixerState* state) { SetFlag(state, kFeedback, false); }

void ApplyFilters(MixerState* state, int32_t* values, int32_t count) {
  const uint32_t flags = state->playFlags.load(std::memory_order_relaxed);
  const bool lowPass = (flags & kLowPassOn) != 0, highPass = (flags & kHighPassOn) != 0;
  if (state->channels == 2) {
    RunFiltersOn<2>(state, values, count, lowPass, highPass);
  } else {
    RunFiltersOn<1>(state, values, count, lowPass, highPass);
  }
}

}  // namespace kss
