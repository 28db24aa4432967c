// A tiny baseline JPEG writer for tests: segments assembled by hand, and entropy-coded data
// whose blocks carry a chosen DC value and a chosen list of AC symbols.
//
// Its tables are small and fixed. DC table 0 codes the categories 0..11 in four bits each
// (and 17, an impossible category, in five); AC table 0 has end of block, a zero run of 16 and
// the values of size 1 after runs of 0, 14 and 15. Quantisation table 0 holds a single value.
#pragma once

#include <cstdint>
#include <vector>

namespace tiny {

using Bytes = std::vector<uint8_t>;

// AC symbols of table 0 (run in the high, size in the low four bits).
enum : uint8_t {
  END_OF_BLOCK = 0x00,
  ZERO_RUN_16 = 0xF0,
  VALUE = 0x01,           // one coefficient of size 1 right after the last
  VALUE_AFTER_14 = 0xE1,  // fourteen zeros, then one of size 1
  VALUE_AFTER_15 = 0xF1,  // fifteen zeros, then one of size 1
};

// An impossible DC category that DC table 0 can still code.
constexpr int kImpossibleDcCategory = 17;

struct Frame {
  int width = 8;
  int height = 8;
  int h[3] = {1, 1, 1};
  int v[3] = {1, 1, 1};
  int tq[3] = {0, 0, 0};
};

Bytes Soi();
Bytes App0();
Bytes Dqt(int id, uint8_t value);
Bytes DcTable(int id);
Bytes AcTable(int id);
Bytes Dht(int tableClassAndId, const uint8_t counts[16], const Bytes& symbols);
Bytes Sof0(const Frame& frame);
Bytes Dri(int interval);
// Table ids of Y, Cb and Cr are 0 unless given.
Bytes Sos(const int dcIds[3] = nullptr, const int acIds[3] = nullptr);
Bytes Eoi();
Bytes Segment(uint8_t marker, const Bytes& payload);

Bytes Join(std::initializer_list<Bytes> parts);

// Entropy-coded data, most significant bit first, padded with 1 bits and byte-stuffed.
class EntropyWriter {
 public:
  void Bits(uint32_t value, int count);
  // A block with DC value dc (relative to the predictor of component) and AC symbols of
  // table 0, each value symbol followed by a 1 bit (+1).
  void Block(int component, int dc, const std::vector<uint8_t>& acSymbols = {END_OF_BLOCK});
  void DcCategory(int category);
  void AcSymbol(uint8_t symbol);
  // Pads the byte, then writes RSTn and resets the predictors as an encoder does.
  void Restart(int number);
  Bytes Finish();

 private:
  void FlushByte();
  Bytes bytes_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
  int predictor_[3] = {0, 0, 0};
};

// The DC value that makes a flat block of the sample value (0..255) under quantiser 1: half
// a level above it, so that truncation lands on it.
int DcForSample(int sample);

// A whole file: every block of each component is flat at its sample value.
Bytes FlatImage(const Frame& frame, int y, int cb, int cr, int restartInterval = 0);

}  // namespace tiny
