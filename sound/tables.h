// Bottom layer: the mixer's look-up tables, built once at set-up. Every layer above reads them;
// nothing here calls anything above.
#pragma once

#include <cstdint>

namespace kss {

constexpr int32_t kRandomTableLength = 1024;  // a power of two, so a draw wraps by a mask

// All integer.
struct Tables {
  int32_t volume[256][512];  // [g][b] = (signed b) x g, [g][256 + b] = (b x g) >> 8
  int32_t waveform[4][256];  // sine, ramp down, square, random; +-65536 full swing
  int32_t pitch[257][65];    // [fine pitch + 128][pitch envelope + 32]: ratio - 1, x 8192
  int32_t slide[512];        // E/F parameter: ratio - 1 x 4096; 256 + p with the exponent negated
  int32_t portamento[512];   // G speed: ratio - 1 x 4096; 256 + v downwards
  int32_t arpeggio[16];      // 2^(n/12) x 4096
  int32_t random[kRandomTableLength];  // 0..32767
  int32_t cutoffSlide[32];   // S1y/S2y: ratio - 1 x 4096; 16 + w downwards
};

// Draws from a fixed seed, so every set-up builds the same tables and renders repeat.
void BuildTables(Tables* tables);

}  // namespace kss
