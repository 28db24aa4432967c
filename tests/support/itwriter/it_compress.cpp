// The 2.14 block encoder: deltas, the width-choosing dynamic programme and the bit stream.
#include "tests/support/itwriter/it_compress.h"

#include <algorithm>
#include <limits>

namespace itwriter {
namespace {

// What distinguishes the 8-bit code from the 16-bit one.
struct DeltaCode {
  int valueBits;    // 8 or 16: deltas wrap at this width
  int widestWidth;  // 9 or 17: holds any delta; its top bit marks a width change
  int changeBits;   // bits after the change marker of widths 1..6 (3 or 4)
  int margin;       // widths 7..widest-1 give the top and bottom `margin` values to changes
};

constexpr DeltaCode kCode8{8, 9, 3, 4};
constexpr DeltaCode kCode16{16, 17, 4, 8};
constexpr int kMaxWidths = 17;
constexpr uint32_t kUnreachable = std::numeric_limits<uint32_t>::max() / 2;

// Least significant bit first, the order in which the decoder reads fields.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t value, int width) {
    pending_ |= static_cast<uint64_t>(value & ((1u << width) - 1)) << count_;
    count_ += width;
    while (count_ >= 8) {
      out_.push_back(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
      count_ -= 8;
    }
  }
  void Flush() {
    if (count_ > 0) out_.push_back(static_cast<uint8_t>(pending_));
    pending_ = 0;
    count_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t pending_ = 0;
  int count_ = 0;
};

bool Fits(const DeltaCode& code, int32_t delta, int width) {
  if (width == code.widestWidth) return true;
  const int32_t half = 1 << (width - 1);
  // Widths 1..6 give up their most negative value to the change marker.
  if (width <= 6) return delta > -half && delta < half;
  return delta >= -half + code.margin && delta < half - code.margin;
}

int ChangeCost(const DeltaCode& code, int width) {
  return width <= 6 ? width + code.changeBits : width;
}

// The decoder never selects the width in force, so codes at or above it mean one more.
void PutChange(const DeltaCode& code, BitWriter& bits, int from, int to) {
  const int n = to < from ? to : to - 1;
  if (from <= 6) {
    bits.Put(1u << (from - 1), from);
    bits.Put(static_cast<uint32_t>(n - 1), code.changeBits);
  } else if (from < code.widestWidth) {
    const int base = (((1 << code.valueBits) - 1) >> (code.widestWidth - from)) - code.margin;
    bits.Put(static_cast<uint32_t>(base + n), from);
  } else {
    bits.Put((1u << (from - 1)) | static_cast<uint32_t>(to - 1), from);
  }
}

void PutDelta(const DeltaCode& code, BitWriter& bits, int32_t delta, int width) {
  // At the widest width the top bit is the change marker, so the delta keeps it clear.
  uint32_t field = static_cast<uint32_t>(delta);
  if (width == code.widestWidth) field &= (1u << code.valueBits) - 1;
  bits.Put(field, width);
}

// Shortest width sequence: cost[w] is the fewest bits that encode the deltas so far and end in
// width w; from[i][w] remembers the width before delta i on that path.
std::vector<uint8_t> ChooseWidths(const DeltaCode& code, const std::vector<int32_t>& deltas) {
  const int widths = code.widestWidth;
  const size_t n = deltas.size();
  std::vector<uint8_t> from(n * widths);
  uint32_t cost[kMaxWidths + 1];
  uint32_t next[kMaxWidths + 1];
  std::fill(cost, cost + kMaxWidths + 1, kUnreachable);
  cost[widths] = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int to = 1; to <= widths; ++to) {
      next[to] = kUnreachable;
      if (!Fits(code, deltas[i], to)) continue;
      uint32_t best = cost[to];
      int bestFrom = to;
      for (int was = 1; was <= widths; ++was) {
        if (was == to || cost[was] >= kUnreachable) continue;
        const uint32_t viaChange = cost[was] + ChangeCost(code, was);
        if (viaChange < best) {
          best = viaChange;
          bestFrom = was;
        }
      }
      if (best >= kUnreachable) continue;
      next[to] = best + to;
      from[i * widths + (to - 1)] = static_cast<uint8_t>(bestFrom);
    }
    std::copy(next, next + kMaxWidths + 1, cost);
  }
  std::vector<uint8_t> chosen(n);
  int width = static_cast<int>(std::min_element(cost + 1, cost + widths + 1) - cost);
  for (size_t i = n; i-- > 0;) {
    chosen[i] = static_cast<uint8_t>(width);
    width = from[i * widths + (width - 1)];
  }
  return chosen;
}

// The values the decoder adds up: first differences, or second ones for the 2.15 form. Each
// wraps at the sample width, as the decoder's accumulators do.
template <typename Sample>
std::vector<int32_t> Deltas(std::span<const Sample> samples, bool doubleDelta) {
  std::vector<int32_t> deltas(samples.size());
  Sample previous = 0;
  Sample previousDelta = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample delta = static_cast<Sample>(samples[i] - previous);
    previous = samples[i];
    deltas[i] = doubleDelta ? static_cast<Sample>(delta - previousDelta) : delta;
    previousDelta = delta;
  }
  return deltas;
}

template <typename Sample>
void CompressBlock(const DeltaCode& code, std::span<const Sample> samples, bool doubleDelta,
                   std::vector<uint8_t>& out) {
  const std::vector<int32_t> deltas = Deltas(samples, doubleDelta);
  const std::vector<uint8_t> widths = ChooseWidths(code, deltas);
  BitWriter bits(out);
  int width = code.widestWidth;
  for (size_t i = 0; i < deltas.size(); ++i) {
    if (widths[i] != width) {
      PutChange(code, bits, width, widths[i]);
      width = widths[i];
    }
    PutDelta(code, bits, deltas[i], width);
  }
  bits.Flush();
}

template <typename Sample>
void CompressSamples(const DeltaCode& code, uint32_t blockSamples, std::span<const Sample> samples,
                     bool doubleDelta, std::vector<uint8_t>& out) {
  for (size_t start = 0; start < samples.size(); start += blockSamples) {
    const size_t count = std::min<size_t>(blockSamples, samples.size() - start);
    const size_t prefix = out.size();
    out.push_back(0);
    out.push_back(0);
    CompressBlock(code, samples.subspan(start, count), doubleDelta, out);
    // At most 0x8000 x 9 or 0x4000 x 17 bits: the count always fits 16 bits.
    const size_t bytes = out.size() - prefix - 2;
    out[prefix] = static_cast<uint8_t>(bytes);
    out[prefix + 1] = static_cast<uint8_t>(bytes >> 8);
  }
}

}  // namespace

void CompressBlock8(std::span<const int8_t> samples, bool doubleDelta, std::vector<uint8_t>& out) {
  CompressBlock(kCode8, samples.first(std::min<size_t>(samples.size(), kBlockSamples8)),
                doubleDelta, out);
}

void CompressBlock16(std::span<const int16_t> samples, bool doubleDelta,
                     std::vector<uint8_t>& out) {
  CompressBlock(kCode16, samples.first(std::min<size_t>(samples.size(), kBlockSamples16)),
                doubleDelta, out);
}

void CompressSamples8(std::span<const int8_t> samples, bool doubleDelta,
                      std::vector<uint8_t>& out) {
  CompressSamples(kCode8, kBlockSamples8, samples, doubleDelta, out);
}

void CompressSamples16(std::span<const int16_t> samples, bool doubleDelta,
                       std::vector<uint8_t>& out) {
  CompressSamples(kCode16, kBlockSamples16, samples, doubleDelta, out);
}

}  // namespace itwriter
