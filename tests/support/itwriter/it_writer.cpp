// Module layout: song header, order list, offset tables, instrument headers, sample headers,
// packed patterns, then sample data, all little-endian.
#include "tests/support/itwriter/it_writer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "tests/support/itwriter/it_compress.h"
#include "tools/little-endian/little_endian.h"

namespace itwriter {
namespace {

// The last header field is the 64-byte channel volume table at 0x80, so the header ends at 0x80 +
// 64 = 0xC0.
constexpr size_t kSongHeaderSize = 0xC0;
constexpr size_t kInstrumentHeaderSize = 554;
constexpr size_t kSampleHeaderSize = 80;
constexpr size_t kPatternHeaderSize = 8;
// An envelope takes 6 bytes plus 3 per node. With 25 nodes that is 81, which fits the 82 bytes
// between one envelope and the next in an instrument header.
constexpr size_t kEnvelopeNodes = 25;

// Overwrites a byte that must already exist, so callers grow the buffer first. Only the low 8 bits
// of the value are kept.
void Put8(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
}
// Names are zero-padded fields; the last byte stays zero so readers find a terminator.
void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t field) {
  // Copies no terminator and clears nothing: the zero after the text is there because Grow fills
  // new bytes with zeros. A 26-byte field keeps at most 25 characters.
  std::memcpy(&out[at], text.data(), std::min(text.size(), field - 1));
}
// Returns an offset, not a pointer, because later growth may move the buffer. Fields that nobody
// writes afterwards stay 0.
size_t Grow(std::vector<uint8_t>& out, size_t bytes) {
  const size_t at = out.size();
  out.resize(at + bytes, 0);
  return at;
}

// An offset of 0 in the pattern table stands for an empty 64-row pattern. An empty pattern of any
// other length must still be stored, or its row count would be lost.
bool StoredAsOffsetZero(const Pattern& pattern) {
  return pattern.rows == 64 && pattern.cells.empty();
}

void PutSongHeader(std::vector<uint8_t>& out, const Module& module) {
  std::memcpy(&out[0], "IMPM", 4);
  PutText(out, 0x04, module.name, 26);
  Put8(out, 0x1E, 4);   // row highlight: beat
  Put8(out, 0x1F, 16);  // row highlight: bar
  // These four counts tell a reader how long the order list and the three offset tables after the
  // header are, so they must match what WriteModule appends there.
  Put16(out, 0x20, static_cast<uint32_t>(module.orders.size()));
  Put16(out, 0x22, static_cast<uint32_t>(module.instruments.size()));
  Put16(out, 0x24, static_cast<uint32_t>(module.samples.size()));
  Put16(out, 0x26, static_cast<uint32_t>(module.patterns.size()));
  Put16(out, 0x28, module.createdWith);
  Put16(out, 0x2A, module.compatibleWith);
  Put16(out, 0x2C, module.flags);
  Put8(out, 0x30, module.globalVolume);
  Put8(out, 0x31, module.mixVolume);
  Put8(out, 0x32, module.speed);
  Put8(out, 0x33, module.tempo);
  Put8(out, 0x34, module.separation);
  for (size_t channel = 0; channel < 64; ++channel) {
    Put8(out, 0x40 + channel, module.channelPan[channel]);
    Put8(out, 0x80 + channel, module.channelVolume[channel]);
  }
}

void PutEnvelope(std::vector<uint8_t>& out, size_t at, const Envelope& envelope) {
  const size_t nodes = std::min(envelope.nodes.size(), kEnvelopeNodes);
  Put8(out, at + 0, envelope.flags);
  Put8(out, at + 1, static_cast<uint32_t>(nodes));
  Put8(out, at + 2, envelope.loopStart);
  Put8(out, at + 3, envelope.loopEnd);
  Put8(out, at + 4, envelope.sustainStart);
  Put8(out, at + 5, envelope.sustainEnd);
  for (size_t i = 0; i < nodes; ++i) {
    // Nodes are packed as one value byte and a 16-bit tick, without padding: node 0 starts at +6,
    // node 1 at +9. A negative value is stored as its two's complement byte, so -32 becomes 0xE0.
    Put8(out, at + 6 + 3 * i, static_cast<uint8_t>(envelope.nodes[i].value));
    Put16(out, at + 7 + 3 * i, envelope.nodes[i].tick);
  }
}

// Counts distinct sample numbers, skipping 0, which means the key has no sample. Keys mapped to 1,
// 1, 3 and 0 give 2.
size_t CountKeyboardSamples(const Instrument& instrument) {
  std::vector<uint8_t> seen;
  for (const KeyboardEntry& key : instrument.keyboard) {
    if (key.sample != 0 && std::find(seen.begin(), seen.end(), key.sample) == seen.end()) {
      seen.push_back(key.sample);
    }
  }
  return seen.size();
}

void PutInstrument(std::vector<uint8_t>& out, size_t at, const Instrument& instrument,
                   uint16_t trackerVersion) {
  std::memcpy(&out[at], "IMPI", 4);
  PutText(out, at + 0x04, instrument.fileName, 13);
  Put8(out, at + 0x11, instrument.newNoteAction);
  Put8(out, at + 0x12, instrument.duplicateCheckType);
  Put8(out, at + 0x13, instrument.duplicateCheckAction);
  Put16(out, at + 0x14, instrument.fadeOut);
  Put8(out, at + 0x16, static_cast<uint8_t>(instrument.pitchPanSeparation));
  Put8(out, at + 0x17, instrument.pitchPanCentre);
  Put8(out, at + 0x18, instrument.globalVolume);
  Put8(out, at + 0x19, instrument.defaultPan);
  Put8(out, at + 0x1A, instrument.randomVolume);
  Put8(out, at + 0x1B, instrument.randomPan);
  Put16(out, at + 0x1C, trackerVersion);
  Put8(out, at + 0x1E, static_cast<uint32_t>(CountKeyboardSamples(instrument)));
  PutText(out, at + 0x20, instrument.name, 26);
  // Filter cut-off and resonance stay 0 (unused); no MIDI channel, program or bank.
  Put8(out, at + 0x3D, 0xFF);
  Put16(out, at + 0x3E, 0xFFFF);
  // 120 pairs of note and sample take 240 bytes, filling 0x40 up to the volume envelope at 0x130.
  for (size_t note = 0; note < 120; ++note) {
    Put8(out, at + 0x40 + 2 * note, instrument.keyboard[note].note);
    Put8(out, at + 0x41 + 2 * note, instrument.keyboard[note].sample);
  }
  PutEnvelope(out, at + 0x130, instrument.volumeEnvelope);
  PutEnvelope(out, at + 0x182, instrument.panEnvelope);
  PutEnvelope(out, at + 0x1D4, instrument.pitchEnvelope);
}

// Both the sample header and the data writer ask this function, so the flag a reader sees agrees
// with the encoding it gets. Uncompressed samples stay plain even in a 2.15 module.
bool UsesDoubleDelta(const Module& module, const Sample& sample) {
  return sample.compressed && module.compatibleWith == 0x0215;
}

void PutSampleHeader(std::vector<uint8_t>& out, size_t at, const Module& module,
                     const Sample& sample) {
  // Counted in samples, not bytes: 1000 sixteen-bit values give 1000 here, though they take 2000
  // bytes uncompressed.
  const uint32_t length = static_cast<uint32_t>(sample.data.size());
  // Only the loop bits come from the caller. The low bits describe how the data is stored and are
  // derived below, so they can't contradict it.
  uint32_t flags = sample.loopFlags & 0xF0;
  if (length > 0) flags |= 0x01;
  if (sample.sixteenBit) flags |= 0x02;
  if (sample.compressed) flags |= 0x08;
  std::memcpy(&out[at], "IMPS", 4);
  PutText(out, at + 0x04, sample.fileName, 13);
  Put8(out, at + 0x11, sample.globalVolume);
  Put8(out, at + 0x12, flags);
  Put8(out, at + 0x13, sample.defaultVolume);
  PutText(out, at + 0x14, sample.name, 26);
  Put8(out, at + 0x2E, UsesDoubleDelta(module, sample) ? 0x05 : 0x01);  // signed (+ 2.15 deltas)
  Put8(out, at + 0x2F, sample.defaultPan);
  Put32(out, at + 0x30, length);
  Put32(out, at + 0x34, sample.loopStart);
  Put32(out, at + 0x38, sample.loopEnd);
  Put32(out, at + 0x3C, sample.c5Speed);
  Put32(out, at + 0x40, sample.sustainStart);
  Put32(out, at + 0x44, sample.sustainEnd);
  // The data offset at 0x48 is left 0 here, because the data is placed later. WriteModule fills it
  // in then.
  Put8(out, at + 0x4C, sample.vibratoSpeed);
  Put8(out, at + 0x4D, sample.vibratoDepth);
  Put8(out, at + 0x4E, sample.vibratoRate);
  Put8(out, at + 0x4F, sample.vibratoType);
}

void AppendSampleData(std::vector<uint8_t>& out, const Module& module, const Sample& sample) {
  const bool doubleDelta = UsesDoubleDelta(module, sample);
  if (sample.sixteenBit) {
    if (sample.compressed) {
      CompressSamples16(sample.data, doubleDelta, out);
    } else {
      // Low byte first: -2 is 0xFFFE and is written as FE FF.
      for (int16_t value : sample.data) {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
      }
    }
    return;
  }
  // Sample values are held as 16-bit numbers for both widths. Narrowing keeps the low byte, so
  // 8-bit samples should stay within -128..127; 200 would turn into -56.
  std::vector<int8_t> bytes(sample.data.begin(), sample.data.end());
  if (sample.compressed) {
    CompressSamples8(bytes, doubleDelta, out);
  } else {
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
}

// Per-channel last values of the packing; -1 = nothing written yet in this pattern.
struct ChannelMemory {
  // The fields are ints so that -1 differs from every byte value. A first note or volume of 0 is
  // therefore written out and not taken for a repeat.
  int mask = -1, note = -1, instrument = -1, volume = -1, command = -1, parameter = -1;
};

// The low half of the mask announces values that follow, the high half repeats the channel's last
// ones. On channel 0, note 60 with instrument 1 gives 81 03 3C 01 in hex. The same entry again
// gives 81 30, and a third time just 01, because the mask is unchanged too.
void PackCell(const Entry& entry, uint8_t channel, ChannelMemory& memory,
              std::vector<uint8_t>& out) {
  uint8_t mask = 0;
  const bool hasNote = entry.note >= 0;
  const bool hasInstrument = entry.instrument > 0;
  const bool hasVolume = entry.volume >= 0;
  const bool hasCommand = entry.command != 0;
  if (hasNote) mask |= entry.note == memory.note ? 0x10 : 0x01;
  if (hasInstrument) mask |= entry.instrument == memory.instrument ? 0x20 : 0x02;
  if (hasVolume) mask |= entry.volume == memory.volume ? 0x40 : 0x04;
  if (hasCommand) {
    // Command and parameter are remembered as a pair, so a change in either writes both again.
    const bool same = entry.command == memory.command && entry.parameter == memory.parameter;
    mask |= same ? 0x80 : 0x08;
  }
  if (mask == 0) return;
  // Channels are stored from 1 up, since a 0 byte ends the row. The top bit says that a new mask
  // byte follows.
  if (mask == memory.mask) {
    out.push_back(static_cast<uint8_t>(channel + 1));
  } else {
    out.push_back(static_cast<uint8_t>((channel + 1) | 0x80));
    out.push_back(mask);
    memory.mask = mask;
  }
  // Each value is remembered as it is written. The order is fixed, because the mask alone tells a
  // reader which bytes follow.
  if (mask & 0x01) out.push_back(static_cast<uint8_t>(memory.note = entry.note));
  if (mask & 0x02) out.push_back(static_cast<uint8_t>(memory.instrument = entry.instrument));
  if (mask & 0x04) out.push_back(static_cast<uint8_t>(memory.volume = entry.volume));
  if (mask & 0x08) {
    out.push_back(static_cast<uint8_t>(memory.command = entry.command));
    out.push_back(static_cast<uint8_t>(memory.parameter = entry.parameter));
  }
}

}  // namespace

// Octave times 12 plus semitone: "C-5" is 60 and "A#4" is 48 + 10 = 58. Null, lower case, flats
// and malformed names give -1, which PackCell treats as no note.
int16_t NoteNumber(const char* name) {
  static const char kLetters[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
  if (name == nullptr || std::strlen(name) != 3 || name[2] < '0' || name[2] > '9') return -1;
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (name[0] == kLetters[2 * semitone] && name[1] == kLetters[2 * semitone + 1]) {
      return static_cast<int16_t>((name[2] - '0') * 12 + semitone);
    }
  }
  return -1;
}

// Maps each key to its own note on the one sample. Sample numbers start at 1.
Instrument SimpleInstrument(uint8_t sample, std::string name) {
  Instrument instrument;
  instrument.name = std::move(name);
  for (size_t note = 0; note < 120; ++note) {
    instrument.keyboard[note] = {static_cast<uint8_t>(note), sample};
  }
  return instrument;
}

// Replaces the whole entry at an occupied position and merges nothing. Positions are not checked
// here; PackPattern drops those outside the pattern. Returns the pattern so that calls can be
// chained.
Pattern& Pattern::Set(uint16_t row, uint8_t channel, const Entry& entry) {
  for (Cell& cell : cells) {
    if (cell.row == row && cell.channel == channel) {
      cell.entry = entry;
      return *this;
    }
  }
  cells.push_back({row, channel, entry});
  return *this;
}

Module TinyModule() {
  Module module;
  module.name = "tiny";
  // 255 marks the end of the song.
  module.orders = {0, 255};
  module.patterns.resize(1);
  module.instruments.push_back(SimpleInstrument(1, "square"));
  Sample square;
  square.name = "square";
  square.loopFlags = kSampleLoop;
  square.loopEnd = 32;
  // Sixteen values high and sixteen low make one full cycle, the same 32 samples the loop covers,
  // so it repeats without a seam.
  for (int i = 0; i < 32; ++i) square.data.push_back(i < 16 ? 64 : -64);
  module.samples.push_back(square);
  return module;
}

std::vector<uint8_t> PackPattern(const Pattern& pattern) {
  std::vector<Cell> cells;
  for (const Cell& cell : pattern.cells) {
    // A channel of 64 or more would index past the memory array below, and a cell beyond the last
    // row would never be reached.
    if (cell.row < pattern.rows && cell.channel < 64) cells.push_back(cell);
  }
  // Row order lets the loop below pass over the cells once. Stability keeps cells added twice for
  // one position in the order they were added.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.channel < b.channel;
  });
  std::array<ChannelMemory, 64> memory{};
  std::vector<uint8_t> out;
  size_t next = 0;
  for (uint16_t row = 0; row < pattern.rows; ++row) {
    for (; next < cells.size() && cells[next].row == row; ++next) {
      PackCell(cells[next].entry, cells[next].channel, memory[cells[next].channel], out);
    }
    // Empty rows get their end byte too, because readers find the row number by counting them.
    out.push_back(0);
  }
  return out;
}

// Builds the file front to back. Offset tables are reserved as zeros and each entry is filled in
// once its target has a position. The layout, if asked for, receives the same offsets.
std::vector<uint8_t> WriteModule(const Module& module, ModuleLayout* layout) {
  ModuleLayout where;
  std::vector<uint8_t> out(kSongHeaderSize, 0);
  PutSongHeader(out, module);
  where.orders = Grow(out, module.orders.size());
  std::copy(module.orders.begin(), module.orders.end(), out.begin() + where.orders);
  const size_t instrumentTable = Grow(out, 4 * module.instruments.size());
  const size_t sampleTable = Grow(out, 4 * module.samples.size());
  const size_t patternTable = Grow(out, 4 * module.patterns.size());

  for (size_t i = 0; i < module.instruments.size(); ++i) {
    const size_t at = Grow(out, kInstrumentHeaderSize);
    PutInstrument(out, at, module.instruments[i], module.createdWith);
    Put32(out, instrumentTable + 4 * i, static_cast<uint32_t>(at));
    where.instrumentHeaders.push_back(at);
  }
  for (size_t i = 0; i < module.samples.size(); ++i) {
    const size_t at = Grow(out, kSampleHeaderSize);
    PutSampleHeader(out, at, module, module.samples[i]);
    Put32(out, sampleTable + 4 * i, static_cast<uint32_t>(at));
    where.sampleHeaders.push_back(at);
  }
  for (size_t i = 0; i < module.patterns.size(); ++i) {
    const Pattern& pattern = module.patterns[i];
    if (StoredAsOffsetZero(pattern)) {
      where.patternHeaders.push_back(0);
      // The table entry stays 0, while the 0 recorded in the layout keeps its indices in step with
      // the module's patterns.
      continue;
    }
    const std::vector<uint8_t> packed = PackPattern(pattern);
    const size_t at = Grow(out, kPatternHeaderSize);
    // The size counts the packed bytes only, without this 8-byte header, whose last 4 bytes stay
    // 0.
    Put16(out, at, static_cast<uint32_t>(packed.size()));
    Put16(out, at + 2, pattern.rows);
    out.insert(out.end(), packed.begin(), packed.end());
    Put32(out, patternTable + 4 * i, static_cast<uint32_t>(at));
    where.patternHeaders.push_back(at);
  }
  for (size_t i = 0; i < module.samples.size(); ++i) {
    if (module.samples[i].data.empty()) {
      where.sampleData.push_back(0);
      continue;
    }
    const size_t at = out.size();
    AppendSampleData(out, module, module.samples[i]);
    // Needs the header offsets recorded by the sample header loop above, so that loop must run
    // first.
    Put32(out, where.sampleHeaders[i] + 0x48, static_cast<uint32_t>(at));
    where.sampleData.push_back(at);
  }
  if (layout != nullptr) *layout = std::move(where);
  return out;
}

}  // namespace itwriter
