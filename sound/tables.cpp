// Bottom layer: the mixer's tables (volume, waveforms, pitch and slide ratios, arpeggio,
// random values, cut-off slides), built once at set-up.
#include "sound/tables.h"

#include <cmath>

namespace kss {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A fixed seed makes every set-up draw the same tables, so renders are reproducible.
constexpr uint32_t kRandomSeed = 0x4B53533Au;

struct RandomGenerator {
  uint32_t state = kRandomSeed;
  // Unsigned arithmetic wraps modulo 2^32, and bits 16 to 30 are returned because the low bits of
  // such a generator repeat after short periods.
  int32_t Next() {  // 0..32767
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  }
};

// Subtracting 1 makes exponent 0 give 0, so UpdateStep can add the scaled product to an unchanged
// frequency.
int32_t RoundedRatio(double exponent, double scale) {
  return static_cast<int32_t>((std::exp2(exponent) - 1.0) * scale + 0.5);
}

void BuildVolumeTable(Tables* t) {
  for (int32_t g = 0; g < 256; ++g) {
    for (int32_t b = 0; b < 256; ++b) {
      // A 16-bit sample is the sum of two entries, signed high byte plus unsigned low byte: 0xFF80
      // (-128) at g = 128 gives -128 + 64 = -64.
      t->volume[g][b] = static_cast<int8_t>(b) * g;
      t->volume[g][256 + b] = (b * g) >> 8;
    }
  }
}

void BuildWaveformTable(Tables* t, RandomGenerator* random) {
  for (int32_t i = 0; i < 256; ++i) {
    t->waveform[0][i] = static_cast<int32_t>(65536.0 * std::sin(2.0 * kPi * i / 256.0));
    t->waveform[1][i] = 65536 - 514 * i;
    t->waveform[2][i] = i < 128 ? 65536 : -65536;
    t->waveform[3][i] = 4 * random->Next() - 65536;
  }
}

void BuildPitchTables(Tables* t) {
  for (int32_t row = 0; row < 257; ++row) {
    for (int32_t col = 0; col < 65; ++col) {
      // Row 128, column 32 is neutral; one column equals 64 rows, or 1/24 octave.
      t->pitch[row][col] = RoundedRatio(((row - 128) + 64.0 * (col - 32)) / 1536.0, 8192.0);
    }
  }
  for (int32_t p = 0; p < 256; ++p) {
    double exponent = p / 192.0;                                 // coarse: 1/192 octave
    // 0xE4 gives 4/768 octave, 0xF4 gives 4/192.
    if (p >= 0xE0 && p < 0xF0) exponent = (p - 0xE0) / 768.0;   // extra fine
    if (p >= 0xF0) exponent = (p - 0xF0) / 192.0;                // fine
    t->slide[p] = RoundedRatio(exponent, 4096.0);
    t->slide[256 + p] = RoundedRatio(-exponent, 4096.0);
    t->portamento[p] = RoundedRatio(p / 192.0, 4096.0);
    t->portamento[256 + p] = RoundedRatio(-p / 192.0, 4096.0);
  }
  for (int32_t n = 0; n < 16; ++n) {
    // Holds the whole ratio, without the minus 1: n = 0 gives 4096, n = 12 gives 8192.
    t->arpeggio[n] = static_cast<int32_t>(std::exp2(n / 12.0) * 4096.0 + 0.5);
    t->cutoffSlide[n] = RoundedRatio(4.0 * n / 192.0, 4096.0);
    t->cutoffSlide[16 + n] = RoundedRatio(-4.0 * n / 192.0, 4096.0);
  }
}

}  // namespace

void BuildTables(Tables* t) {
  // One generator feeds both users in turn: the noise waveform takes the first 256 draws, so
  // reordering these calls changes both tables.
  RandomGenerator random;
  BuildVolumeTable(t);
  BuildWaveformTable(t, &random);
  BuildPitchTables(t);
  for (int32_t& value : t->random) value = random.Next();
}

}  // namespace kss
