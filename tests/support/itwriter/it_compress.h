// Block compression of sample data in the tracker's 2.14 form (and its 2.15 variant).
//
// A compressed sample is a run of blocks; each block holds at most 0x8000 samples (8-bit) or
// 0x4000 samples (16-bit) and is stored as a 16-bit little-endian count of the bytes that
// follow, then a bit stream (least significant bit first) of variable-width deltas whose width
// changes in-band. Accumulators and width restart with every block. The encoder picks the
// width of every delta by dynamic programming, so each block is the shortest stream the code
// can express.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace itwriter {

inline constexpr uint32_t kBlockSamples8 = 0x8000;
inline constexpr uint32_t kBlockSamples16 = 0x4000;

// Appends the compressed form of samples to out. doubleDelta selects the 2.15 form, in which
// the decoded values are themselves deltas summed a second time.
void CompressSamples8(std::span<const int8_t> samples, bool doubleDelta, std::vector<uint8_t>& out);
void CompressSamples16(std::span<const int16_t> samples, bool doubleDelta,
                       std::vector<uint8_t>& out);

// Appends one block's bit stream (no length prefix) for at most one block of samples.
void CompressBlock8(std::span<const int8_t> samples, bool doubleDelta, std::vector<uint8_t>& out);
void CompressBlock16(std::span<const int16_t> samples, bool doubleDelta,
                     std::vector<uint8_t>& out);

}  // namespace itwriter
