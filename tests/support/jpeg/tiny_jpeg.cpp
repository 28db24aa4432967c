// The tiny baseline JPEG writer of the tests.
#include "tests/support/jpeg/tiny_jpeg.h"

#include <cstdlib>

namespace tiny {

namespace {

// Builds JPEG files byte by byte. Marker segments come from small functions that share Segment,
// and scan data comes from EntropyWriter, which packs Huffman codes into bytes and keeps one DC
// predictor per component. FlatImage shows the full path: headers, then blocks in MCU order, then
// Finish and the end marker. The count and symbol arrays sent in the tables must agree with DcCode
// and AcCode, which hold the same codes as constants.
const uint8_t kDcCounts[16] = {0, 0, 0, 12, 1};
// Symbols are listed in code order: twelve take the four-bit codes 0 to 11, and the next code, 12,
// doubles to 24 (0x18) for the single five-bit one.
const Bytes kDcSymbols = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kImpossibleDcCategory};
// Three codes of two bits (00, 01, 10), then 3 doubled gives 110, and 7 doubled gives 1110.
const uint8_t kAcCounts[16] = {0, 3, 1, 1};
const Bytes kAcSymbols = {END_OF_BLOCK, ZERO_RUN_16, VALUE, VALUE_AFTER_15, VALUE_AFTER_14};

struct Code {
  uint32_t bits;
  int length;
};

// The canonical codes of the two tables, as the encoder side of Figure C.2 gives them.
Code DcCode(int category) {
  if (category == kImpossibleDcCategory) return {0x18, 5};
  return {static_cast<uint32_t>(category), 4};
}

Code AcCode(uint8_t symbol) {
  switch (symbol) {
    case END_OF_BLOCK: return {0x0, 2};
    case ZERO_RUN_16: return {0x1, 2};
    case VALUE: return {0x2, 2};
    case VALUE_AFTER_15: return {0x6, 3};
    default: return {0xE, 4};  // VALUE_AFTER_14
  }
}

// Counts the bits of the magnitude, so 0 gives 0, 1 gives 1, and both 20 and -20 give 5.
int Category(int value) {
  int magnitude = std::abs(value);
  int category = 0;
  while (magnitude != 0) {
    category++;
    magnitude >>= 1;
  }
  return category;
}

}  // namespace

Bytes Segment(uint8_t marker, const Bytes& payload) {
  // The length field counts its own two bytes but not the marker: the 65-byte payload of Dqt is
  // announced as 67.
  const size_t length = payload.size() + 2;
  Bytes bytes = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

Bytes Soi() {
  return {0xFF, 0xD8};
}
Bytes Eoi() {
  return {0xFF, 0xD9};
}

Bytes App0() {
  return Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}

Bytes Dqt(int id, uint8_t value) {
  Bytes payload(65, value);
  payload[0] = static_cast<uint8_t>(id);
  return Segment(0xDB, payload);
}

Bytes Dht(int tableClassAndId, const uint8_t counts[16], const Bytes& symbols) {
  Bytes payload = {static_cast<uint8_t>(tableClassAndId)};
  payload.insert(payload.end(), counts, counts + 16);
  payload.insert(payload.end(), symbols.begin(), symbols.end());
  return Segment(0xC4, payload);
}

Bytes DcTable(int id) {
  return Dht(id, kDcCounts, kDcSymbols);
}
Bytes AcTable(int id) {
  return Dht(0x10 | id, kAcCounts, kAcSymbols);
}

Bytes Sof0(const Frame& frame) {
  Bytes payload = {8,
                   static_cast<uint8_t>(frame.height >> 8),
                   static_cast<uint8_t>(frame.height),
                   static_cast<uint8_t>(frame.width >> 8),
                   static_cast<uint8_t>(frame.width),
                   3};
  for (int i = 0; i < 3; i++) {
    // Component ids run from 1 to 3 here and in Sos, which is how the scan refers back to the
    // frame.
    payload.push_back(static_cast<uint8_t>(i + 1));
    payload.push_back(static_cast<uint8_t>(frame.h[i] << 4 | frame.v[i]));
    payload.push_back(static_cast<uint8_t>(frame.tq[i]));
  }
  return Segment(0xC0, payload);
}

Bytes Dri(int interval) {
  return Segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)});
}

Bytes Sos(const int dcIds[3], const int acIds[3]) {
  Bytes payload = {3};
  for (int i = 0; i < 3; i++) {
    payload.push_back(static_cast<uint8_t>(i + 1));
    const int dc = dcIds != nullptr ? dcIds[i] : 0;
    const int ac = acIds != nullptr ? acIds[i] : 0;
    payload.push_back(static_cast<uint8_t>(dc << 4 | ac));
  }
  // Baseline scans cover all coefficients, 0 to 63, with no successive approximation.
  payload.insert(payload.end(), {0, 63, 0});
  return Segment(0xDA, payload);
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// A count of 0 writes nothing, which Block relies on when the DC difference is 0.
void EntropyWriter::Bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; i--) {
    pending_ = pending_ << 1 | (value >> i & 1);
    if (++pendingBits_ == 8) FlushByte();
  }
}

void EntropyWriter::FlushByte() {
  const uint8_t byte = static_cast<uint8_t>(pending_);
  bytes_.push_back(byte);
  // A 0xFF data byte needs a zero after it, or a decoder would read it as the start of a marker.
  if (byte == 0xFF) bytes_.push_back(0);
  pending_ = 0;
  pendingBits_ = 0;
}

void EntropyWriter::DcCategory(int category) {
  const Code code = DcCode(category);
  Bits(code.bits, code.length);
}

void EntropyWriter::AcSymbol(uint8_t symbol) {
  const Code code = AcCode(symbol);
  Bits(code.bits, code.length);
}

// Writes just the symbols it is given, so a list that stops before coefficient 63 must finish with
// END_OF_BLOCK.
void EntropyWriter::Block(int component, int dc, const std::vector<uint8_t>& acSymbols) {
  const int difference = dc - predictor_[component];
  predictor_[component] = dc;
  const int category = Category(difference);
  DcCategory(category);
  // Negative differences are sent as the low half of their category: difference - 1.
  const int sent = difference < 0 ? difference + (1 << category) - 1 : difference;
  // For a difference of -20 the category is 5 and sent is -20 + 32 - 1 = 11, written as 01011; the
  // leading 0 marks it negative.
  Bits(static_cast<uint32_t>(sent), category);
  for (uint8_t symbol : acSymbols) {
    AcSymbol(symbol);
    // A symbol with size 0, END_OF_BLOCK or ZERO_RUN_16, has no value bits.
    if ((symbol & 15) != 0) Bits(1, 1);
  }
}

void EntropyWriter::Restart(int number) {
  while (pendingBits_ != 0) Bits(1, 1);
  // The marker goes straight into bytes_, because FlushByte would stuff a zero after its 0xFF.
  bytes_.push_back(0xFF);
  bytes_.push_back(static_cast<uint8_t>(0xD0 + number));
  for (int& predictor : predictor_) predictor = 0;
}

Bytes EntropyWriter::Finish() {
  while (pendingBits_ != 0) Bits(1, 1);
  return bytes_;
}

int DcForSample(int sample) {
  // Sample 130 gives 20, which the inverse transform divides by 8 to 2.5, so the block sits at
  // 130.5.
  return 8 * (sample - 128) + 4;
}

Bytes FlatImage(const Frame& frame, int y, int cb, int cr, int restartInterval) {
  int hMax = 1;
  int vMax = 1;
  for (int i = 0; i < 3; i++) {
    hMax = frame.h[i] > hMax ? frame.h[i] : hMax;
    vMax = frame.v[i] > vMax ? frame.v[i] : vMax;
  }
  // Partial MCUs at the right and bottom edges count as whole ones: width 17 with hMax 2 gives (17
  // + 15) / 16 = 2 across.
  const int mcus =
      ((frame.width + 8 * hMax - 1) / (8 * hMax)) * ((frame.height + 8 * vMax - 1) / (8 * vMax));
  const int samples[3] = {y, cb, cr};
  EntropyWriter writer;
  for (int m = 0; m < mcus; m++) {
    for (int c = 0; c < 3; c++) {
      for (int block = 0; block < frame.h[c] * frame.v[c]; block++)
        writer.Block(c, DcForSample(samples[c]));
    }
    // No restart follows the last MCU. With 5 MCUs and an interval of 2, RST0 comes after m = 1
    // and RST1 after m = 3; the numbers wrap after 7.
    if (restartInterval != 0 && m % restartInterval == restartInterval - 1 && m != mcus - 1) {
      writer.Restart(m / restartInterval % 8);
    }
  }
  // Only tables with id 0 are written, so frame.tq has to stay 0 here.
  Bytes header = Join({Soi(), App0(), Dqt(0, 1), Sof0(frame), DcTable(0), AcTable(0)});
  if (restartInterval != 0) header = Join({header, Dri(restartInterval)});
  return Join({header, Sos(), writer.Finish(), Eoi()});
}

}  // namespace tiny
