// The module writer: header fields and tables at their places, pattern packing with masks and
// last-value memory, and openmpt123 reading what we write.
#include "tests/support/itwriter/it_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "tests/support/reference/openmpt.h"

namespace {

using itwriter::Command;
using itwriter::Entry;
using itwriter::Pattern;

// Joins two bytes low byte first, the order of the module file's fields. It does not check the
// range, so at + 1 must lie inside file.
uint32_t Read16(const std::vector<uint8_t>& file, size_t at) {
  return file[at] | file[at + 1] << 8;
}
// The low word comes first. Read16 returns an unsigned 32-bit value, so shifting the high word by
// 16 cannot overflow into a sign bit.
uint32_t Read32(const std::vector<uint8_t>& file, size_t at) {
  return Read16(file, at) | Read16(file, at + 2) << 16;
}

// Sets fields to values that differ from the model's defaults where it can, then reads them back
// at fixed offsets, so a field written to the wrong place shows up as a wrong value. The offsets
// of the headers are read from the file's own tables and compared with the reported layout.
TEST(ItWriter, HeaderTablesAndRecordsSitWhereTheFormatPutsThem) {
  itwriter::Module song = itwriter::TinyModule();
  song.createdWith = 0x0217;
  song.speed = 3;
  song.tempo = 150;
  song.channelPan[1] = 0;
  song.channelVolume[2] = 40;
  // Four orders fill 0xC0 to 0xC3, which fixes where the offset tables checked below begin.
  song.orders = {0, 254, 0, 255};
  itwriter::Instrument& lead = song.instruments[0];
  lead.newNoteAction = 3;
  lead.fadeOut = 200;
  // Key 61 plays note 60, unlike its untransposed neighbours, so the check below also proves that
  // the right entry is being read.
  lead.keyboard[61] = {60, 1};
  // In member order: flags, loop start and end, sustain start and end, then the nodes as value and
  // tick. Tick 300 does not fit in one byte, so it exercises both bytes of the tick field.
  lead.volumeEnvelope = {itwriter::kEnvelopeOn | itwriter::kEnvelopeSustain, 0, 0, 1, 1,
                         {{64, 0}, {32, 10}, {0, 300}}};
  song.samples[0].vibratoDepth = 7;
  itwriter::ModuleLayout layout;
  const std::vector<uint8_t> file = itwriter::WriteModule(song, &layout);

  EXPECT_EQ(0, std::memcmp(file.data(), "IMPM", 4));
  EXPECT_EQ(4u, Read16(file, 0x20));       // orders
  EXPECT_EQ(1u, Read16(file, 0x22));       // instruments
  EXPECT_EQ(1u, Read16(file, 0x24));       // samples
  EXPECT_EQ(1u, Read16(file, 0x26));       // patterns
  EXPECT_EQ(0x0217u, Read16(file, 0x28));  // created with
  EXPECT_EQ(0x0214u, Read16(file, 0x2A));  // compatible with
  EXPECT_EQ(0x0Du, Read16(file, 0x2C));    // stereo, instruments, linear slides
  EXPECT_EQ(3, file[0x32]);
  EXPECT_EQ(150, file[0x33]);
  // Per-channel pans start at 0x40 and volumes at 0x80, one byte each, so channel 1's pan is at
  // 0x41 and channel 2's volume at 0x82.
  EXPECT_EQ(0, file[0x41]);
  EXPECT_EQ(40, file[0x82]);
  EXPECT_EQ(0xC0u, layout.orders);
  EXPECT_EQ((std::vector<uint8_t>{0, 254, 0, 255}), std::vector<uint8_t>(file.begin() + 0xC0,
                                                                         file.begin() + 0xC4));
  // The tables follow the orders directly, with four bytes per offset: one instrument at 0xC4, one
  // sample at 0xC8, one pattern at 0xCC. Another order or instrument in the song would move the
  // later positions.
  const size_t instrument = Read32(file, 0xC4);
  const size_t sample = Read32(file, 0xC8);
  EXPECT_EQ(0u, Read32(file, 0xCC));  // an empty 64-row pattern is stored as offset 0
  EXPECT_EQ(layout.instrumentHeaders[0], instrument);
  EXPECT_EQ(layout.sampleHeaders[0], sample);

  EXPECT_EQ(0, std::memcmp(&file[instrument], "IMPI", 4));
  EXPECT_EQ(3, file[instrument + 0x11]);
  EXPECT_EQ(200u, Read16(file, instrument + 0x14));
  // A keyboard entry is two bytes, note then sample, so key 61 starts 122 bytes into the table at
  // 0x40.
  EXPECT_EQ(60, file[instrument + 0x40 + 2 * 61]);
  EXPECT_EQ(1, file[instrument + 0x41 + 2 * 61]);
  // The keyboard's 120 entries take 240 bytes (0xF0) from 0x40, which puts the first envelope, the
  // volume one, at 0x130.
  const size_t envelope = instrument + 0x130;
  EXPECT_EQ(0x05, file[envelope]);
  EXPECT_EQ(3, file[envelope + 1]);
  EXPECT_EQ(1, file[envelope + 4]);
  EXPECT_EQ(1, file[envelope + 5]);
  // Nodes start at byte 6 and take three bytes each, a value and a 16-bit tick. The second node's
  // value is therefore at 6 + 3, and the third node's tick at 7 + 6.
  EXPECT_EQ(32, file[envelope + 6 + 3]);
  EXPECT_EQ(300u, Read16(file, envelope + 7 + 6));

  EXPECT_EQ(0, std::memcmp(&file[sample], "IMPS", 4));
  EXPECT_EQ(0x01 | 0x08 | 0x10, file[sample + 0x12]);  // data, compressed, loop
  EXPECT_EQ(32u, Read32(file, sample + 0x30));
  EXPECT_EQ(32u, Read32(file, sample + 0x38));
  EXPECT_EQ(8363u, Read32(file, sample + 0x3C));
  EXPECT_EQ(layout.sampleData[0], Read32(file, sample + 0x48));
  EXPECT_EQ(7, file[sample + 0x4D]);
  // The data is the last thing in the file: one block, its byte count, then the stream.
  EXPECT_EQ(file.size(), layout.sampleData[0] + 2 + Read16(file, layout.sampleData[0]));
}

TEST(ItWriter, PackingWritesMasksOnlyWhenTheyChangeAndRepeatsFromMemory) {
  struct Case {
    const char* what;
    Pattern pattern;
    std::vector<uint8_t> packed;
  };
  // A channel byte is the channel plus 1, with 0x80 added when a mask byte follows: channel 2
  // gives 0x83 and channel 63 gives 0xC0. Mask bits 0x01, 0x02, 0x04 and 0x08 announce new note,
  // instrument, volume and command bytes; the same bits shifted up by four repeat the remembered
  // value without any bytes. So 0x30 repeats note and instrument, while a changed parameter alone
  // brings back 0x08 and both command bytes.
  const std::vector<Case> cases = {
      {"one note with instrument", Pattern(1).Set(0, 0, {.note = 60, .instrument = 1}),
       {0x81, 0x03, 60, 1, 0}},
      {"the same note again takes it from memory",
       Pattern(2).Set(0, 2, {.note = 60, .instrument = 1}).Set(1, 2, {.note = 60, .instrument = 1}),
       {0x83, 0x03, 60, 1, 0, 0x83, 0x30, 0}},
      {"an unchanged mask is not written again",
       Pattern(2).Set(0, 0, {.note = 60, .instrument = 1}).Set(1, 0, {.note = 62, .instrument = 2}),
       {0x81, 0x03, 60, 1, 0, 0x01, 62, 2, 0}},
      {"a command and its parameter are remembered together",
       Pattern(3)
           .Set(0, 0, {.command = Command('J'), .parameter = 0x37})
           .Set(1, 0, {.command = Command('J'), .parameter = 0x37})
           .Set(2, 0, {.command = Command('J'), .parameter = 0x47}),
       {0x81, 0x08, 10, 0x37, 0, 0x81, 0x80, 0, 0x81, 0x08, 10, 0x47, 0}},
      {"volume column and note off",
       Pattern(1).Set(0, 63, {.note = itwriter::kNoteOff, .volume = 0}),
       {0xC0, 0x05, 255, 0, 0}},
      {"channels of a row in ascending order, empty rows as zeros",
       Pattern(3).Set(1, 5, {.volume = 32}).Set(1, 1, {.volume = 16}),
       {0, 0x82, 0x04, 16, 0x86, 0x04, 32, 0, 0}},
      {"cells beyond the rows are dropped", Pattern(1).Set(1, 0, {.note = 60}), {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.packed, itwriter::PackPattern(c.pattern)) << c.what;
  }
}

// Unpacks as a player does, with the channel memory that the packing relies on.
std::vector<itwriter::Cell> Unpack(const std::vector<uint8_t>& data) {
  // Zeroed on each call, since a pattern must unpack without memory from an earlier one. Channels
  // keep separate memories, and these last across rows.
  std::array<std::array<int, 6>, 64> last{};  // mask, note, instrument, volume, command, parameter
  std::vector<itwriter::Cell> cells;
  uint16_t row = 0;
  for (size_t at = 0; at < data.size();) {
    const uint8_t channelByte = data[at++];
    if (channelByte == 0) {
      ++row;
      continue;
    }
    // Bit 7 falls away in the masking: 0x81 - 1 is 0x80, giving channel 0, and 0xC0 - 1 is 0xBF,
    // giving channel 63.
    const uint8_t channel = (channelByte - 1) & 63;
    std::array<int, 6>& memory = last[channel];
    // Without bit 7 the channel's previous mask applies again, including its choice of new or
    // repeated columns.
    if (channelByte & 0x80) memory[0] = data[at++];
    const int mask = memory[0];
    Entry entry;
    // The new bytes must be taken in this order, note, instrument, volume, command and parameter,
    // because the stream carries no other marker to tell them apart.
    if (mask & 0x01) memory[1] = data[at++];
    if (mask & 0x02) memory[2] = data[at++];
    if (mask & 0x04) memory[3] = data[at++];
    if (mask & 0x08) {
      memory[4] = data[at++];
      memory[5] = data[at++];
    }
    // Each test covers the new-value bit and its repeat bit, so it has to follow the reads above.
    // With mask 0x30 nothing was read, and note and instrument come from memory; a column with
    // neither bit keeps the empty value of Entry.
    if (mask & 0x11) entry.note = static_cast<int16_t>(memory[1]);
    if (mask & 0x22) entry.instrument = static_cast<int16_t>(memory[2]);
    if (mask & 0x44) entry.volume = static_cast<int16_t>(memory[3]);
    if (mask & 0x88) {
      entry.command = static_cast<uint8_t>(memory[4]);
      entry.parameter = static_cast<uint8_t>(memory[5]);
    }
    cells.push_back({row, channel, entry});
  }
  return cells;
}

TEST(ItWriter, PackedPatternsUnpackToTheirCells) {
  // Few distinct values per column, so that the memory is hit often.
  std::mt19937 random(7);
  Pattern pattern(64);
  // The 300 cells fall on 512 positions (64 rows by 8 channels), so some positions are drawn again
  // and Set replaces the earlier cell. Each column is filled about half the time, which leaves
  // some cells wholly empty.
  for (int i = 0; i < 300; ++i) {
    Entry entry;
    if (random() % 2) entry.note = static_cast<int16_t>(48 + random() % 4);
    if (random() % 2) entry.instrument = static_cast<int16_t>(1 + random() % 2);
    if (random() % 2) entry.volume = static_cast<int16_t>(random() % 3 * 32);
    if (random() % 2) {
      entry.command = static_cast<uint8_t>(1 + random() % 3);
      entry.parameter = static_cast<uint8_t>(random() % 2);
    }
    pattern.Set(static_cast<uint16_t>(random() % 64), static_cast<uint8_t>(random() % 8), entry);
  }
  // The expectation comes from the pattern's cells and not from the draws, because replaced cells
  // are already gone there and the compiler may evaluate the two random() arguments of Set in
  // either order.
  std::vector<itwriter::Cell> expected;
  for (const itwriter::Cell& cell : pattern.cells) {
    const Entry& e = cell.entry;
    // A wholly empty cell takes no bytes in the packed stream, so it cannot come back from Unpack.
    const bool filled = e.note >= 0 || e.instrument > 0 || e.volume >= 0 || e.command != 0;
    if (filled) expected.push_back(cell);
  }
  // Cells are kept in the order they were set, while the stream runs by row and then by ascending
  // channel.
  std::sort(expected.begin(), expected.end(), [](const itwriter::Cell& a, const itwriter::Cell& b) {
    return a.row != b.row ? a.row < b.row : a.channel < b.channel;
  });
  const std::vector<uint8_t> packed = itwriter::PackPattern(pattern);
  const std::vector<itwriter::Cell> unpacked = Unpack(packed);
  // Stops the test on a mismatch, since the loop below indexes both vectors by the same counter.
  ASSERT_EQ(expected.size(), unpacked.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Entry& want = expected[i].entry;
    const Entry& got = unpacked[i].entry;
    EXPECT_EQ(expected[i].row, unpacked[i].row) << i;
    EXPECT_EQ(expected[i].channel, unpacked[i].channel) << i;
    EXPECT_EQ(want.note, got.note) << i;
    EXPECT_EQ(want.instrument, got.instrument) << i;
    EXPECT_EQ(want.volume, got.volume) << i;
    EXPECT_EQ(want.command, got.command) << i;
    EXPECT_EQ(want.parameter, got.parameter) << i;
  }
}

// A note number is octave times 12 plus the semitone: D#4 is 4 * 12 + 3 = 51 and B-9 is 9 * 12 +
// 11 = 119, the highest. An unknown letter and a missing octave both give -1.
TEST(ItWriter, NoteNamesAndCommandLetters) {
  EXPECT_EQ(60, itwriter::NoteNumber("C-5"));
  EXPECT_EQ(0, itwriter::NoteNumber("C-0"));
  EXPECT_EQ(119, itwriter::NoteNumber("B-9"));
  EXPECT_EQ(51, itwriter::NoteNumber("D#4"));
  EXPECT_EQ(-1, itwriter::NoteNumber("H-4"));
  EXPECT_EQ(-1, itwriter::NoteNumber("C-"));
  EXPECT_EQ(1, Command('A'));
  EXPECT_EQ(26, Command('Z'));
}

TEST(ItWriter, OpenmptReadsATinyModuleAsWritten) {
  if (!reference::OpenmptAvailable()) GTEST_SKIP() << "openmpt123 is not installed";
  itwriter::Module song = itwriter::TinyModule();
  song.name = "two rows";
  // Command A with parameter 3 sets three ticks per row in place of the song's six, so the
  // duration below also shows that the command column was understood.
  song.patterns[0] = Pattern(2).Set(0, 0, {.note = 60, .instrument = 1, .command = Command('A'),
                                           .parameter = 3});
  const reference::OpenmptRun run =
      reference::RenderWithOpenmpt(itwriter::WriteModule(song), "tiny");
  ASSERT_EQ(0, run.exitCode) << run.report;
  EXPECT_EQ("it (Impulse Tracker 2.14)", reference::ReportField(run.report, "Type"));
  EXPECT_EQ("two rows", reference::ReportField(run.report, "Title"));
  EXPECT_EQ("1", reference::ReportField(run.report, "Instruments"));
  // Two rows of three ticks at tempo 125: 6 x 20 ms.
  EXPECT_EQ("00:00.120", reference::ReportField(run.report, "Duration"));
  // The vector holds single 16-bit values with left and right interleaved, hence the factor 2:
  // 0.12 s at 44100 Hz is 5292 frames, or 10584 values.
  EXPECT_EQ(0.12 * 44100 * 2, static_cast<double>(run.frames.size()));
  EXPECT_NE(0, *std::max_element(run.frames.begin(), run.frames.end()));
}

}  // namespace
