// Lays out tiny IT module images for the loader tests: song header, orders, offset tables,
// instruments, sample headers and data, patterns. It writes exactly what it is given, valid or
// not, and reports where each part went so that a test can damage one field.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bit_writer.h"

// Builds small IT files in memory from plain structs whose defaults describe a module with one
// instrument, one empty sample and one empty pattern. BuildModule appends each part to a single
// zero-filled byte vector, writing a part's offset into its table once the part has a place, and
// returns the bytes together with those offsets in a BuiltModule. Tests shape the structs before
// that call, or overwrite the finished bytes afterwards with Put16 and Put32. The CompressedBlock
// functions produce sample data in the packed form, ready to be put in TestSample::stored.
struct TestEnvelope {
  uint8_t flags = 0;
  // Changes just the count byte in the image; the nodes written still come from the vector, so the
  // two can disagree.
  int nodeCount = -1;  // -1: the number of nodes given
  uint8_t loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
  std::vector<std::pair<int8_t, int16_t>> nodes;  // value, tick
};

struct TestInstrument {
  uint8_t newNoteAction = 0, duplicateCheckType = 0, duplicateCheckAction = 0;
  int16_t fadeOut = 0;
  int8_t pitchPanSeparation = 0;
  uint8_t pitchPanCentre = 60, globalVolume = 128, defaultPan = 32 | 128;
  uint8_t randomVolume = 0, randomPan = 0;
  std::array<std::pair<uint8_t, uint8_t>, 120> keyboard;  // note, sample number (1-based)
  TestEnvelope volume, pan, pitch;
  // Each key plays its own note with sample 1, so a test overrides just the keys it cares about.
  TestInstrument() {
    for (int i = 0; i < 120; ++i) keyboard[i] = {static_cast<uint8_t>(i), 1};
  }
};

// The length is written as given and never derived from the stored bytes: a 16-bit sample of
// length 2 needs four raw bytes here, and a mismatch goes into the image unnoticed.
struct TestSample {
  uint8_t globalVolume = 64, flags = 1, defaultVolume = 64, defaultPan = 0;
  int32_t length = 0;  // in samples
  int32_t loopStart = 0, loopEnd = 0, c5Speed = 8363, sustainStart = 0, sustainEnd = 0;
  uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoRate = 0, vibratoType = 0;
  std::vector<uint8_t> stored;  // the data as the file holds it: raw, or compressed blocks
};

// In the packed form a zero byte ends a row, so the default 64 zero bytes are 64 empty rows. A
// test that changes one of rows and packed usually has to change the other.
struct TestPattern {
  uint16_t rows = 64;
  std::vector<uint8_t> packed = std::vector<uint8_t>(64, 0);
  bool absent = false;  // offset 0 in the table
};

struct TestModule {
  int16_t createdWith = 0x214, compatibleWith = 0x214;
  uint16_t flags = 0x0D;  // stereo, instruments, linear slides
  uint8_t globalVolume = 128, mixVolume = 48, speed = 6, tempo = 125;
  std::array<uint8_t, 64> channelPan{}, channelVolume{};
  std::vector<uint8_t> orders = {0, 255};
  std::vector<TestInstrument> instruments = {TestInstrument{}};
  std::vector<TestSample> samples = {TestSample{}};
  std::vector<TestPattern> patterns = {TestPattern{}};
  TestModule() {
    channelPan.fill(32);
    channelVolume.fill(64);
  }
};

// The offsets count from the start of the image and hold only while no bytes are inserted before
// them. An absent pattern has 0 in patternAt, so writing through that entry would hit the song
// header.
struct BuiltModule {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> instrumentAt, sampleAt, sampleDataAt, patternAt;
  uint32_t ordersAt = 0xC0, instrumentTableAt = 0, sampleTableAt = 0, patternTableAt = 0;

  // Low byte first: 0x1234 becomes 34 12. Both bytes must already exist, since the vector index is
  // unchecked.
  void Put16(uint32_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  void Put32(uint32_t at, uint32_t value) {
    Put16(at, static_cast<uint16_t>(value));
    Put16(at + 2, static_cast<uint16_t>(value >> 16));
  }
  // A heap copy of exactly the image's size, so that reading past it is caught by the address
  // checker or valgrind.
  std::unique_ptr<uint8_t[]> ExactCopy() const {
    auto copy = std::make_unique<uint8_t[]>(bytes.size());
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
  }
  int32_t Size() const { return static_cast<int32_t>(bytes.size()); }
};

inline BuiltModule BuildModule(const TestModule& m) {
  BuiltModule out;
  std::vector<uint8_t>& b = out.bytes;
  // Returns the offset where the new zeroed bytes begin. Callers keep offsets rather than pointers
  // because a resize may move the vector's storage.
  auto grow = [&](size_t n) {
    uint32_t at = static_cast<uint32_t>(b.size());
    b.resize(b.size() + n, 0);
    return at;
  };
  grow(0xC0);
  std::memcpy(b.data(), "IMPM", 4);
  out.Put16(0x20, static_cast<uint16_t>(m.orders.size()));
  out.Put16(0x22, static_cast<uint16_t>(m.instruments.size()));
  out.Put16(0x24, static_cast<uint16_t>(m.samples.size()));
  out.Put16(0x26, static_cast<uint16_t>(m.patterns.size()));
  out.Put16(0x28, static_cast<uint16_t>(m.createdWith));
  out.Put16(0x2A, static_cast<uint16_t>(m.compatibleWith));
  out.Put16(0x2C, m.flags);
  b[0x30] = m.globalVolume;
  b[0x31] = m.mixVolume;
  b[0x32] = m.speed;
  b[0x33] = m.tempo;
  // The two 64-byte channel arrays occupy 0x40 to 0x7F and 0x80 to 0xBF, which fills the header
  // exactly up to the orders at 0xC0.
  for (int i = 0; i < 64; ++i) {
    b[0x40 + i] = m.channelPan[i];
    b[0x80 + i] = m.channelVolume[i];
  }
  uint32_t orders = grow(m.orders.size());
  if (!m.orders.empty()) std::memcpy(&b[orders], m.orders.data(), m.orders.size());
  // All three tables are reserved before any part they point to, and their zero entries are filled
  // in by the loops below.
  uint32_t instrumentTable = grow(4 * m.instruments.size());
  uint32_t sampleTable = grow(4 * m.samples.size());
  uint32_t patternTable = grow(4 * m.patterns.size());
  out.instrumentTableAt = instrumentTable;
  out.sampleTableAt = sampleTable;
  out.patternTableAt = patternTable;

  for (size_t i = 0; i < m.instruments.size(); ++i) {
    const TestInstrument& in = m.instruments[i];
    uint32_t at = grow(0x22A);
    out.instrumentAt.push_back(at);
    out.Put32(instrumentTable + 4 * static_cast<uint32_t>(i), at);
    std::memcpy(&b[at], "IMPI", 4);
    b[at + 0x11] = in.newNoteAction;
    b[at + 0x12] = in.duplicateCheckType;
    b[at + 0x13] = in.duplicateCheckAction;
    out.Put16(at + 0x14, static_cast<uint16_t>(in.fadeOut));
    b[at + 0x16] = static_cast<uint8_t>(in.pitchPanSeparation);
    b[at + 0x17] = in.pitchPanCentre;
    b[at + 0x18] = in.globalVolume;
    b[at + 0x19] = in.defaultPan;
    b[at + 0x1A] = in.randomVolume;
    b[at + 0x1B] = in.randomPan;
    for (int k = 0; k < 120; ++k) {
      b[at + 0x40 + 2 * k] = in.keyboard[k].first;
      b[at + 0x41 + 2 * k] = in.keyboard[k].second;
    }
    const TestEnvelope* envelopes[3] = {&in.volume, &in.pan, &in.pitch};
    for (int e = 0; e < 3; ++e) {
      // The keyboard's 240 bytes end at 0x130. Each envelope takes 82 bytes: 6 of header, 25 nodes
      // of 3 bytes, and one spare.
      uint32_t env = at + 0x130 + 82 * e;
      const TestEnvelope& en = *envelopes[e];
      b[env] = en.flags;
      b[env + 1] = static_cast<uint8_t>(en.nodeCount >= 0 ? en.nodeCount : en.nodes.size());
      b[env + 2] = en.loopStart;
      b[env + 3] = en.loopEnd;
      b[env + 4] = en.sustainStart;
      b[env + 5] = en.sustainEnd;
      // A 26th node would run past this envelope's 82 bytes into whatever follows, so extra nodes
      // are dropped, although the count byte still includes them.
      for (size_t n = 0; n < en.nodes.size() && n < 25; ++n) {
        b[env + 6 + 3 * n] = static_cast<uint8_t>(en.nodes[n].first);
        out.Put16(env + 7 + 3 * static_cast<uint32_t>(n), static_cast<uint16_t>(en.nodes[n].second));
      }
    }
  }
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const TestSample& s = m.samples[i];
    uint32_t at = grow(0x50);
    out.sampleAt.push_back(at);
    out.Put32(sampleTable + 4 * static_cast<uint32_t>(i), at);
    std::memcpy(&b[at], "IMPS", 4);
    b[at + 0x11] = s.globalVolume;
    b[at + 0x12] = s.flags;
    b[at + 0x13] = s.defaultVolume;
    b[at + 0x2E] = 1;  // signed samples
    b[at + 0x2F] = s.defaultPan;
    out.Put32(at + 0x30, static_cast<uint32_t>(s.length));
    out.Put32(at + 0x34, static_cast<uint32_t>(s.loopStart));
    out.Put32(at + 0x38, static_cast<uint32_t>(s.loopEnd));
    out.Put32(at + 0x3C, static_cast<uint32_t>(s.c5Speed));
    out.Put32(at + 0x40, static_cast<uint32_t>(s.sustainStart));
    out.Put32(at + 0x44, static_cast<uint32_t>(s.sustainEnd));
    b[at + 0x4C] = s.vibratoSpeed;
    b[at + 0x4D] = s.vibratoDepth;
    b[at + 0x4E] = s.vibratoRate;
    b[at + 0x4F] = s.vibratoType;
  }
  // Data goes in after all the sample headers, so this second pass patches the data offset at 0x48
  // of each. A sample without stored bytes gets the offset where the next part starts, which may
  // be the end of the image.
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const TestSample& s = m.samples[i];
    uint32_t data = grow(s.stored.size());
    if (!s.stored.empty()) std::memcpy(&b[data], s.stored.data(), s.stored.size());
    out.sampleDataAt.push_back(data);
    out.Put32(out.sampleAt[i] + 0x48, data);
  }
  for (size_t i = 0; i < m.patterns.size(); ++i) {
    const TestPattern& p = m.patterns[i];
    // The table entry keeps the zero it was reserved with.
    if (p.absent) {
      out.patternAt.push_back(0);
      continue;
    }
    uint32_t at = grow(8 + p.packed.size());
    out.patternAt.push_back(at);
    out.Put32(patternTable + 4 * static_cast<uint32_t>(i), at);
    // The length leaves out the 8-byte pattern header, whose last four bytes stay zero.
    out.Put16(at, static_cast<uint16_t>(p.packed.size()));
    out.Put16(at + 2, p.rows);
    if (!p.packed.empty()) std::memcpy(&b[at + 8], p.packed.data(), p.packed.size());
  }
  return out;
}

// One compressed block, its 16-bit length prefix first, coding every value as a width-9 (8-bit)
// or width-17 (16-bit) delta, which the decoders take without any width change.
inline std::vector<uint8_t> WithLengthPrefix(const std::vector<uint8_t>& bits) {
  // Low byte first. A full 8-bit block of 0x8000 values at 9 bits each is 36864 bytes, which still
  // fits the 16-bit prefix.
  std::vector<uint8_t> block = {static_cast<uint8_t>(bits.size()), static_cast<uint8_t>(bits.size() >> 8)};
  block.insert(block.end(), bits.begin(), bits.end());
  return block;
}

// Differences wrap at 8 bits, which leaves the ninth bit of each field clear: 5, -5, 127 is
// written as 5, 246, 132. The previous value starts at 0 in every block, so blocks can be joined
// end to end.
inline std::vector<uint8_t> CompressedBlock8(const std::vector<int8_t>& values) {
  BitWriter writer;
  uint8_t previous = 0;
  for (int8_t value : values) {
    writer.Field(static_cast<uint8_t>(static_cast<uint8_t>(value) - previous), 9);
    previous = static_cast<uint8_t>(value);
  }
  return WithLengthPrefix(writer.Bytes());
}

// Same scheme in 17-bit fields: 0x1234 followed by -32767 (0x8001) is written as 0x1234, then
// 0x6DCD.
inline std::vector<uint8_t> CompressedBlock16(const std::vector<int16_t>& values) {
  BitWriter writer;
  uint16_t previous = 0;
  for (int16_t value : values) {
    writer.Field(static_cast<uint16_t>(static_cast<uint16_t>(value) - previous), 17);
    previous = static_cast<uint16_t>(value);
  }
  return WithLengthPrefix(writer.Bytes());
}
