// The song text: what each statement and cell becomes, and errors that name their line.
#include "tools/itcompose/song_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// Composes song text and compares the resulting module with values worked out by hand, then
// composes faulty texts and checks the line and reason reported. The first test reads this text
// statement by statement, so a change here needs the matching expectation changed too. It
// deliberately mixes decimal and hexadecimal numbers, trailing comments, blank cells and a row
// that leaves out its last column.
const char kSong[] = R"(# a comment line
song name="two words" speed=3 tempo=0x80 mix=40
channel 2 pan=10 volume=50   # trailing comment
sample 1 "pulse" pulse width=25 cycle=32 amplitude=64 loop volume=48 vibrato=1,2,3,0
sample 2 "boom" kick length=100 rate=8000 from=200 to=50
instrument 1 "lead" sample=1 nna=fade fadeout=20 volume=100
envelope volume 0:64 4:32 10:16 sustain=1-2
envelope pitch 0:-4 3:0
orders 0 0
pattern 0 rows=3
00 | C#5 01 v40 J37 | ^^^ .. p16 ...
01 |                | === .. c03 S07
02 | ... .. h04 H46
)";

TEST(SongText, StatementsAndCellsBecomeTheModule) {
  itwriter::Module song;
  itcompose::ComposeError error;
  ASSERT_TRUE(itcompose::ComposeSong(kSong, song, error)) << error.line << ": " << error.message;
  EXPECT_EQ("two words", song.name);
  EXPECT_EQ(3, song.speed);
  EXPECT_EQ(0x80, song.tempo);
  EXPECT_EQ(40, song.mixVolume);
  // The text counts channels from 1 and the module from 0, so channel 2 lands at index 1.
  EXPECT_EQ(10, song.channelPan[1]);
  EXPECT_EQ(50, song.channelVolume[1]);
  // The text lists only 0 0; the composer adds the closing 255 itself.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 255}), song.orders);

  ASSERT_EQ(2u, song.samples.size());
  const itwriter::Sample& pulse = song.samples[0];
  EXPECT_EQ(32u, pulse.data.size());
  // Middle C is about 261.63 Hz, and 261.63 x 32 samples gives 8372.
  EXPECT_EQ(8372u, pulse.c5Speed);  // 32 samples per period of middle C
  EXPECT_EQ(itwriter::kSampleLoop, pulse.loopFlags);
  EXPECT_EQ(32u, pulse.loopEnd);
  EXPECT_EQ(48, pulse.defaultVolume);
  EXPECT_EQ(2, pulse.vibratoDepth);
  // width=25 is a percentage of the cycle: 25% of 32 samples leaves 8 above zero.
  EXPECT_EQ(8, std::count_if(pulse.data.begin(), pulse.data.end(),
                             [](int16_t v) { return v > 0; }));  // a quarter of the period high
  EXPECT_EQ(8000u, song.samples[1].c5Speed);
  EXPECT_EQ(100u, song.samples[1].data.size());

  ASSERT_EQ(1u, song.instruments.size());
  const itwriter::Instrument& lead = song.instruments[0];
  EXPECT_EQ(3, lead.newNoteAction);
  EXPECT_EQ(20, lead.fadeOut);
  EXPECT_EQ(100, lead.globalVolume);
  EXPECT_EQ((itwriter::KeyboardEntry{60, 1}).note, lead.keyboard[60].note);
  // sample=1 fills the whole keyboard, up to its last key, 119.
  EXPECT_EQ(1, lead.keyboard[119].sample);
  EXPECT_EQ(itwriter::kEnvelopeOn | itwriter::kEnvelopeSustain, lead.volumeEnvelope.flags);
  // Sustain limits are node indices, not ticks: 1-2 means the nodes at ticks 4 and 10.
  EXPECT_EQ(1, lead.volumeEnvelope.sustainStart);
  EXPECT_EQ(2, lead.volumeEnvelope.sustainEnd);
  ASSERT_EQ(2u, lead.pitchEnvelope.nodes.size());
  EXPECT_EQ(-4, lead.pitchEnvelope.nodes[0].value);
  EXPECT_EQ(3, lead.pitchEnvelope.nodes[1].tick);

  ASSERT_EQ(1u, song.patterns.size());
  const itwriter::Pattern& pattern = song.patterns[0];
  EXPECT_EQ(3, pattern.rows);
  struct Expected {
    uint16_t row;
    uint8_t channel;
    int16_t note, instrument, volume;
    uint8_t command, parameter;
  };
  // Cells come row by row, then by channel, and blank ones are not stored, so row 1 has only its
  // second channel. C#5 is 61, one above middle C at 60, and a note of -1 means none. The volume
  // column packs its letter and number into one value: v40 stays 40, c03 is 85 + 3 = 88, p16 is
  // 128 + 16 = 144 and h04 is 203 + 4 = 207.
  const Expected expected[] = {
      {0, 0, 61, 1, 40, itwriter::Command('J'), 0x37},
      {0, 1, itwriter::kNoteCut, 0, 128 + 16, 0, 0},
      {1, 1, itwriter::kNoteOff, 0, 85 + 3, itwriter::Command('S'), 0x07},
      {2, 0, -1, 0, 203 + 4, itwriter::Command('H'), 0x46},
  };
  ASSERT_EQ(std::size(expected), pattern.cells.size());
  for (size_t i = 0; i < std::size(expected); ++i) {
    const itwriter::Cell& cell = pattern.cells[i];
    EXPECT_EQ(expected[i].row, cell.row) << i;
    EXPECT_EQ(expected[i].channel, cell.channel) << i;
    EXPECT_EQ(expected[i].note, cell.entry.note) << i;
    EXPECT_EQ(expected[i].instrument, cell.entry.instrument) << i;
    EXPECT_EQ(expected[i].volume, cell.entry.volume) << i;
    EXPECT_EQ(expected[i].command, cell.entry.command) << i;
    EXPECT_EQ(expected[i].parameter, cell.entry.parameter) << i;
  }
}

TEST(SongText, ErrorsNameTheLineAndTheReason) {
  const std::string start = "sample 1 \"s\" pulse loop\ninstrument 1 \"i\" sample=1\n";
  struct Case {
    std::string text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"tune speed=3\n", 1, "unknown statement 'tune'"},
      {"song tempo=20\n", 1, "outside 32..255"},
      {"song speed=fast\n", 1, "not a number"},
      {"sample 2 \"s\" pulse\n", 1, "the next number, 1"},
      {"sample 1 \"s\"\n", 1, "needs a wave"},
      {"instrument 1 \"i\" volume=3\n", 1, "sample= first"},
      {"sample 1 \"s\" hum\n", 1, "unknown wave 'hum'"},
      {"sample 1 \"s\" kick length=10\n", 1, "from= and to="},
      {start + "envelope volume 0:64 4:70\n", 3, "outside 0..64"},
      {start + "envelope volume 0:64 4:32 2:0\n", 3, "must rise"},
      {start + "envelope volume 0:64 4:32 sustain=1-2\n", 3, "not there"},
      {start + "orders 1\npattern 0 rows=1\n00 |\n", 0, "pattern 1"},
      {start + "orders 0\npattern 0 rows=2\n00 |\n", 5, "misses 1 rows"},
      {start + "orders 0\npattern 0 rows=2\n00 |\n02 |\n", 6, "row 1 expected"},
      {start + "orders 0\npattern 0 rows=1\n00 | H-5 01 ... ...\n", 5, "'H-5' is not a note"},
      {start + "orders 0\npattern 0 rows=1\n00 | C-5 02 ... ...\n", 5, "instrument 02"},
      {start + "orders 0\npattern 0 rows=1\n00 | C-5 01 x10 ...\n", 5, "not a volume column"},
      {start + "orders 0\npattern 0 rows=1\n00 | C-5 01 a12 ...\n", 5, "not a volume column"},
      {start + "orders 0\npattern 0 rows=1\n00 | C-5 01 ... J3G\n", 5, "not a command"},
      {start + "orders 0\npattern 0 rows=1\n00 | C-5 01 ...\n", 5, "a cell is blank"},
      {"song name=\"open\n", 1, "quote"},
  };
  for (const Case& c : cases) {
    itwriter::Module song;
    itcompose::ComposeError error;
    EXPECT_FALSE(itcompose::ComposeSong(c.text, song, error)) << c.text;
    EXPECT_EQ(c.line, error.line) << c.text;
    // Only part of the message has to match, so the wording around each reason can change.
    EXPECT_NE(std::string::npos, error.message.find(c.reason)) << c.text << " -> " << error.message;
  }
}

}  // namespace
