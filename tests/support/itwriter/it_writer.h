// A small Impulse Tracker module writer: a plain model of a song (header, orders, instruments,
// samples, patterns) and WriteModule, which lays it out as an "IMPM" file with "IMPI"
// instruments of the 2.x layout, "IMPS" samples, packed patterns and raw or block-compressed
// sample data.
//
// Every field is written as given, so tests can also build modules that a loader must refuse
// (pre-2.02 versions, missing flags, odd order lists). Counts come from the vectors; anything
// the model cannot express (a bad offset, too many envelope nodes) is patched into the bytes
// afterwards at the positions WriteModule reports in its ModuleLayout.
//
// A tiny module for a test:
//   itwriter::Module song = itwriter::TinyModule();
//   song.patterns[0] = itwriter::Pattern(2).Set(0, 0, {.note = 60, .instrument = 1,
//                                                      .command = itwriter::Command('D'),
//                                                      .parameter = 0x04});
//   std::vector<uint8_t> image = itwriter::WriteModule(song);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace itwriter {

// Song flags (header word at 0x2C).
enum : uint16_t {
  kFlagStereo = 0x01,
  kFlagInstruments = 0x04,
  kFlagLinearSlides = 0x08,
  kFlagOldEffects = 0x10,
  kFlagCompatibleGxx = 0x20,
};

// Pattern note values besides 0..119 (60 = C-5).
inline constexpr int16_t kNoteCut = 254;
inline constexpr int16_t kNoteOff = 255;

// Effect command number of a letter: 'A' is 1 .. 'Z' is 26.
constexpr uint8_t Command(char letter) { return static_cast<uint8_t>(letter - 'A' + 1); }

// Note number of a name such as "C-5", "F#3" (octaves 0..9); -1 when it is not one.
int16_t NoteNumber(const char* name);

struct EnvelopeNode {
  int8_t value;   // volume 0..64, pan and pitch -32..32
  uint16_t tick;  // ticks from the note's start, rising from node to node
};

enum : uint8_t {
  kEnvelopeOn = 0x01,
  kEnvelopeLoop = 0x02,
  kEnvelopeSustain = 0x04,
};

struct Envelope {
  uint8_t flags = 0;  // kEnvelope* bits
  uint8_t loopStart = 0, loopEnd = 0;        // node indexes
  uint8_t sustainStart = 0, sustainEnd = 0;  // node indexes
  std::vector<EnvelopeNode> nodes;           // at most 25 are written
};

struct KeyboardEntry {
  uint8_t note = 0;    // the note the sample plays at, 0..119
  uint8_t sample = 0;  // 1-based sample number, 0 = nothing
};

struct Instrument {
  std::string name;      // up to 25 characters
  std::string fileName;  // up to 12 characters
  uint8_t newNoteAction = 0;         // 0 cut, 1 continue, 2 note off, 3 note fade
  uint8_t duplicateCheckType = 0;    // 0 off, 1 note, 2 sample, 3 instrument
  uint8_t duplicateCheckAction = 0;  // 0 cut, 1 note off, 2 note fade
  uint16_t fadeOut = 0;              // per tick from a fade level of 1024; 0..256
  int8_t pitchPanSeparation = 0;     // -32..32
  uint8_t pitchPanCentre = 60;       // note 0..119
  uint8_t globalVolume = 128;        // 0..128
  uint8_t defaultPan = 32 | 0x80;    // 0..64, bit 7 set = not used
  uint8_t randomVolume = 0;          // 0..100 percent
  uint8_t randomPan = 0;             // 0..64
  std::array<KeyboardEntry, 120> keyboard{};
  Envelope volumeEnvelope, panEnvelope, pitchEnvelope;
};

// An instrument whose keyboard plays every note on one sample, untransposed.
Instrument SimpleInstrument(uint8_t sample, std::string name = "");

enum : uint8_t {
  kSampleLoop = 0x10,
  kSampleSustainLoop = 0x20,
  kSamplePingPongLoop = 0x40,
  kSamplePingPongSustain = 0x80,
};

struct Sample {
  std::string name;      // up to 25 characters
  std::string fileName;  // up to 12 characters
  uint8_t globalVolume = 64;       // 0..64
  uint8_t defaultVolume = 64;      // 0..64
  uint8_t defaultPan = 32;         // 0..64, bit 7 set = use it
  uint8_t loopFlags = 0;           // kSample* bits
  bool sixteenBit = false;
  bool compressed = true;          // block-compressed (2.14 form, 2.15 when the song says so)
  uint32_t c5Speed = 8363;         // Hz of note C-5
  uint32_t loopStart = 0, loopEnd = 0;        // samples, end exclusive
  uint32_t sustainStart = 0, sustainEnd = 0;  // samples, end exclusive
  uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoRate = 0, vibratoType = 0;
  std::vector<int16_t> data;  // -128..127 for 8-bit samples
};

// One pattern cell; -1 (0 for instrument and command) leaves a column empty.
struct Entry {
  int16_t note = -1;        // 0..119, kNoteCut, kNoteOff
  int16_t instrument = 0;   // 1-based, 0 = none
  int16_t volume = -1;      // volume column 0..212
  uint8_t command = 0;      // 1..26 = A..Z, 0 = none
  uint8_t parameter = 0;
};

struct Cell {
  uint16_t row;
  uint8_t channel;  // 0..63
  Entry entry;
};

struct Pattern {
  Pattern() = default;
  explicit Pattern(uint16_t rowCount) : rows(rowCount) {}
  // Puts entry at row, channel, replacing what was there. Cells at rows beyond `rows` are
  // not written.
  Pattern& Set(uint16_t row, uint8_t channel, const Entry& entry);

  uint16_t rows = 64;  // an empty 64-row pattern is written as offset 0, as trackers do
  std::vector<Cell> cells;
};

struct Module {
  std::string name;  // up to 25 characters
  uint16_t flags = kFlagStereo | kFlagInstruments | kFlagLinearSlides;
  uint16_t createdWith = 0x0214;
  uint16_t compatibleWith = 0x0214;  // 0x0215 selects the 2.15 form for compressed samples
  uint8_t globalVolume = 128;  // 0..128
  uint8_t mixVolume = 48;      // 0..128
  uint8_t speed = 6;           // ticks per row
  uint8_t tempo = 125;
  uint8_t separation = 128;    // stereo separation 0..128
  std::array<uint8_t, 64> channelPan;     // 0..64, 100 surround, +128 disabled
  std::array<uint8_t, 64> channelVolume;  // 0..64
  std::vector<uint8_t> orders;            // written verbatim: 254 skip, 255 end of song
  std::vector<Instrument> instruments;
  std::vector<Sample> samples;
  std::vector<Pattern> patterns;

  Module() {
    channelPan.fill(32);
    channelVolume.fill(64);
  }
};

// A module to start a test from: orders 0, 255; one empty 64-row pattern; instrument 1 playing
// sample 1 on every note; sample 1 an 8-bit compressed square wave of 32 samples, looped, at
// 8363 Hz (so C-5 sounds at about 261 Hz).
Module TinyModule();

// Where WriteModule put things, in bytes from the start of the file.
struct ModuleLayout {
  size_t orders = 0;
  std::vector<size_t> instrumentHeaders;
  std::vector<size_t> sampleHeaders;
  std::vector<size_t> patternHeaders;  // 0 for patterns written as offset 0
  std::vector<size_t> sampleData;      // 0 for samples without data
};

std::vector<uint8_t> WriteModule(const Module& module, ModuleLayout* layout = nullptr);

// The packed bytes of one pattern (without its 8-byte header): channel byte, mask byte when it
// changes, then the columns that differ from the channel's last ones; a zero ends each row.
// The last-value memory starts empty in every pattern, so each pattern unpacks on its own.
std::vector<uint8_t> PackPattern(const Pattern& pattern);

}  // namespace itwriter
