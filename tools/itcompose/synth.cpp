// Integer synthesis: phases are 32-bit fractions of a turn, levels Q15 fixed point.
#include "tools/itcompose/synth.h"

#include <algorithm>

namespace itcompose {
namespace {

constexpr int64_t kOne = 1 << 15;  // Q15 unity

// Sine of a 32-bit phase, Q15, from an odd polynomial on the quarter wave (error below 2e-4,
// far under one step of an 8-bit sample).
int64_t SineQ15(uint32_t phase) {
  const uint32_t quarter = phase >> 30;
  uint32_t within = phase & 0x3FFFFFFF;
  if (quarter & 1) within = 0x40000000 - within;
  // x in Q30 over [0, 1] of the quarter turn: sin(pi/2 x) ~ x (a + x^2 (b + c x^2)).
  const int64_t x = within;
  const int64_t x2 = (x * x) >> 30;
  constexpr int64_t a = 1686629713;  // pi/2 in Q30: the slope at 0
  constexpr int64_t b = -691036180;  // least-squares fit, Q30
  constexpr int64_t c = 78148291;    // Q30, so that a + b + c = 1 (exactly 1 at the peak)
  const int64_t inner = b + ((c * x2) >> 30);
  const int64_t value = (x * (a + ((x2 * inner) >> 30))) >> 30;  // Q30
  const int64_t q15 = value >> 15;
  return quarter >= 2 ? -q15 : q15;
}

// (1 - t/length)^power in Q15: the falling shape of envelopes and pitch sweeps.
int64_t FallQ15(int t, int length, int power) {
  if (length <= 0) return 0;
  const int64_t remaining = std::max<int64_t>(0, length - t) * kOne / length;
  int64_t value = kOne;
  for (int i = 0; i < power; ++i) value = (value * remaining) >> 15;
  return value;
}

int16_t ToSample(int64_t q15, int amplitude) {
  const int64_t value = (q15 * amplitude) >> 15;
  return static_cast<int16_t>(std::clamp<int64_t>(value, -128, 127));
}

// xorshift32: small, fast and fully determined by its seed.
class Noise {
 public:
  explicit Noise(int seed) : state_(seed != 0 ? static_cast<uint32_t>(seed) : 1u) {}
  int64_t NextQ15() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<int64_t>(state_ >> 16) - kOne;  // -1..1
  }

 private:
  uint32_t state_;
};

// The shorter part of the period reaches the amplitude and the longer part balances it, so
// that the wave has no DC offset and notes start and stop without a thump.
std::vector<int16_t> Pulse(const Recipe& r) {
  const int high = std::clamp(r.cycle * r.width / 100, 1, r.cycle - 1);
  const int low = r.cycle - high;
  const int64_t highLevel = high <= low ? kOne : kOne * low / high;
  const int64_t lowLevel = high <= low ? -kOne * high / low : -kOne;
  std::vector<int16_t> data(r.cycle);
  for (int i = 0; i < r.cycle; ++i) {
    data[i] = ToSample(i < high ? highLevel : lowLevel, r.amplitude);
  }
  return data;
}

std::vector<int16_t> Triangle(const Recipe& r) {
  std::vector<int16_t> data(r.cycle);
  const int half = r.cycle / 2;
  for (int i = 0; i < r.cycle; ++i) {
    int up = i < half ? i : r.cycle - i;  // 0..half
    if (r.steps > 0) up = up * r.steps / half * half / r.steps;
    data[i] = ToSample(kOne * (2 * up - half) / half, r.amplitude);
  }
  return data;
}

std::vector<int16_t> Saw(const Recipe& r) {
  std::vector<int16_t> data(r.cycle);
  for (int i = 0; i < r.cycle; ++i) {
    data[i] = ToSample(kOne - kOne * (2 * i + 1) / r.cycle, r.amplitude);
  }
  return data;
}

std::vector<int16_t> NoiseBurst(const Recipe& r) {
  Noise noise(r.seed);
  std::vector<int16_t> data(r.length);
  int64_t previous = 0;
  for (int i = 0; i < r.length; ++i) {
    int64_t value = noise.NextQ15();
    if (r.highpass) {
      const int64_t difference = (value - previous) / 2;
      previous = value;
      value = difference;
    }
    data[i] = ToSample((value * FallQ15(i, r.length, r.decay)) >> 15, r.amplitude);
  }
  return data;
}

// A tone whose pitch falls from fromHz to toHz with the bend power; phase in turns / 2^32.
int64_t SweptTone(const Recipe& r, int i, uint32_t& phase) {
  const int64_t span = r.fromHz - r.toHz;
  const int64_t hz = r.toHz * kOne + span * FallQ15(i, r.length, r.bend);  // Q15 Hz
  phase += static_cast<uint32_t>((hz << 17) / r.rate);                    // 2^32 turns
  return SineQ15(phase);
}

std::vector<int16_t> Kick(const Recipe& r) {
  std::vector<int16_t> data(r.length);
  uint32_t phase = 0;
  for (int i = 0; i < r.length; ++i) {
    const int64_t tone = SweptTone(r, i, phase);
    data[i] = ToSample((tone * FallQ15(i, r.length, r.decay)) >> 15, r.amplitude);
  }
  return data;
}

std::vector<int16_t> Snare(const Recipe& r) {
  Noise noise(r.seed);
  std::vector<int16_t> data(r.length);
  uint32_t phase = 0;
  for (int i = 0; i < r.length; ++i) {
    const int64_t tone = (SweptTone(r, i, phase) * FallQ15(i, r.length, r.decay)) >> 15;
    const int64_t hiss = (noise.NextQ15() * FallQ15(i, r.length, r.noiseDecay)) >> 15;
    const int64_t mix = (tone * (100 - r.noisePercent) + hiss * r.noisePercent) / 100;
    data[i] = ToSample(mix, r.amplitude);
  }
  return data;
}

}  // namespace

std::vector<int16_t> Synthesise(const Recipe& recipe) {
  switch (recipe.wave) {
    case Wave::kPulse: return Pulse(recipe);
    case Wave::kTriangle: return Triangle(recipe);
    case Wave::kSaw: return Saw(recipe);
    case Wave::kNoise: return NoiseBurst(recipe);
    case Wave::kKick: return Kick(recipe);
    case Wave::kSnare: return Snare(recipe);
  }
  return {};
}

uint32_t CycleC5Speed(int cycle) {
  return static_cast<uint32_t>((static_cast<int64_t>(cycle) * 2616256 + 5000) / 10000);
}

bool ParseWave(const std::string& name, Wave& wave) {
  static const struct {
    const char* name;
    Wave wave;
  } kWaves[] = {{"pulse", Wave::kPulse}, {"triangle", Wave::kTriangle}, {"saw", Wave::kSaw},
                {"noise", Wave::kNoise}, {"kick", Wave::kKick},         {"snare", Wave::kSnare}};
  for (const auto& entry : kWaves) {
    if (name == entry.name) {
      wave = entry.wave;
      return true;
    }
  }
  return false;
}

}  // namespace itcompose
