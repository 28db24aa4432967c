// The player: row timing, the order list and its jumps, note starts with portamento, note-off,
// voice allocation, instrument-only entries, new-note actions, and malformed pattern data.
#include <vector>

#include "gtest/gtest.h"
#include "sound/api.h"
#include "sound/kss.h"
#include "tests/support/song/song.h"

namespace {

using songtest::Effect;
using songtest::Note;
using songtest::Song;

// The row playing after each of `ticks` ticks.
std::vector<int> RowsPerTick(const itwriter::Module& module, int ticks) {
  Song song(module);
  std::vector<int> rows;
  for (int i = 0; i < ticks; ++i) {
    song.Tick();
    rows.push_back(song.module()->currentRow);
  }
  return rows;
}

// How many ticks row 0 lasts.
int TicksOfRow0(const itwriter::Module& module) {
  // Only the first run of zeros is counted, so row 0 coming round again after the song wraps adds
  // nothing. The bound of 64 is also the answer for a row that never ends, and it keeps the index
  // inside the vector.
  std::vector<int> rows = RowsPerTick(module, 64);
  int ticks = 0;
  while (ticks < 64 && rows[ticks] == 0) ++ticks;
  return ticks;
}

// Each entry stands alone on row 0 of a fresh module. At speed 6, SE2 repeats the row twice more,
// 6 * (1 + 2) = 18 ticks, while S63 adds plain ticks, 6 + 3 = 9. A03 must shorten the very row it
// stands on to 3 ticks, so a speed change has to be applied before the row's length is fixed.
TEST(Player, RowLengthsFollowSpeedAndDelays) {
  struct Case {
    const char* name;
    int speed;
    itwriter::Entry entry;
    int ticks;
  } cases[] = {
      {"speed 6", 6, {}, 6},
      {"speed 0 behaves like 1", 0, {}, 1},
      {"SE2 adds two rows' worth", 6, Effect('S', 0xE2), 18},
      {"S63 adds three ticks", 6, Effect('S', 0x63), 9},
      {"A03 from the row on", 6, Effect('A', 0x03), 3},
  };
  for (const Case& c : cases) {
    itwriter::Module module = songtest::OnePattern(8, c.speed);
    module.patterns[0].Set(0, 0, c.entry);
    EXPECT_EQ(TicksOfRow0(module), c.ticks) << c.name;
  }
}

TEST(Player, RowsAreReadEverySpeedTicks) {
  // Thirteen ticks are two full rows of 6 plus the first tick of row 2, so a row that ran one tick
  // long or short would show.
  const std::vector<int> rows = RowsPerTick(songtest::OnePattern(8, 6), 13);
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2}));
}

// Order 254 is passed over, so the first tick already plays order index 1. The pattern has two
// rows of one tick each, which puts the end marker at the third tick.
TEST(Player, SkippedOrdersAndTheEndMarkerRestartTheSong) {
  itwriter::Module module = songtest::OnePattern(2, 1);
  module.orders = {254, 0, 255};
  module.patterns[0].Set(0, 0, Effect('T', 0x40));
  Song song(module);
  song.Tick();
  EXPECT_EQ(song.module()->currentOrder, 1);
  EXPECT_EQ(song.module()->tempo, 0x40);
  // A value the song itself never sets. After the restart it must read 128, which shows that the
  // restart resets the global volume instead of merely jumping back.
  song.module()->globalVolume = 7;
  song.Tick();
  EXPECT_EQ(KSS_MixerSongRestarts(), 0);
  song.Tick();  // past the last row: the end marker starts the song again on this tick
  EXPECT_EQ(KSS_MixerSongRestarts(), 1);
  EXPECT_EQ(song.module()->currentOrder, 1);
  EXPECT_EQ(song.module()->currentRow, 0);
  EXPECT_EQ(song.module()->globalVolume, 128);
  EXPECT_EQ(song.module()->tempo, 0x40);  // row 0 read again
}

// Four orders over four patterns of 32 rows at speed 1: a tick is a row, so tick counts in the
// tests below can be read as row counts. The resize keeps pattern 0 and appends three empty ones.
itwriter::Module FourOrders() {
  itwriter::Module module = songtest::OnePattern(32, 1);
  module.orders = {0, 1, 2, 3, 255};
  module.patterns.resize(4, itwriter::Pattern(32));
  return module;
}

TEST(Player, PatternBreakEntersTheNextOrderAtItsRowAndReplaysTheSkippedMemory) {
  itwriter::Module module = FourOrders();
  // The parameter is a plain hexadecimal row number: 0x10 means row 16, not row 10.
  module.patterns[0].Set(31, 0, Effect('C', 0x10));
  module.patterns[1].Set(3, 5, Note(67, 1, itwriter::Command('D'), 0x04));  // skipped row
  Song song(module);
  // Ticks 1 to 32 play order 0, the last of them row 31 with the break. Tick 33 is the first one
  // in order 1.
  for (int i = 0; i < 33; ++i) song.Tick();
  EXPECT_EQ(song.module()->currentOrder, 1);
  EXPECT_EQ(song.module()->currentRow, 16);
  // The skipped row updated the unpacking memory but started nothing.
  EXPECT_EQ(song.channel(5).lastNote, 67);
  EXPECT_EQ(song.channel(5).lastCommand, itwriter::Command('D'));
  EXPECT_EQ(song.voiceOf(5), nullptr);
}

// Pattern 1 is cut down to 16 rows, so rows 40 and 255 both lie outside it. The jump still goes to
// the next order, but the row falls back to 0 instead of indexing past the pattern's data.
TEST(Player, JumpsToRowsBeyondThePatternStartItAtRow0) {
  struct Case {
    char command;
    uint8_t parameter;
  } cases[] = {{'C', 40}, {'C', 0xFF}};
  for (const Case& c : cases) {
    itwriter::Module module = FourOrders();
    module.patterns[1] = itwriter::Pattern(16);
    module.patterns[0].Set(0, 0, Effect(c.command, c.parameter));
    Song song(module);
    song.Ticks(2);
    EXPECT_EQ(song.module()->currentOrder, 1);
    EXPECT_EQ(song.module()->currentRow, 0);
  }
}

TEST(Player, PositionJumpKeepsVolumesAndTempo) {
  itwriter::Module module = FourOrders();
  module.patterns[0].Set(0, 0, Effect('T', 0x50));
  module.patterns[0].Set(1, 0, Effect('V', 0x20));
  module.patterns[3].Set(5, 0, Effect('B', 0x00));
  Song song(module);
  // Three patterns of 32 rows and then rows 0 to 5 of the fourth make 102 ticks. The last of them
  // reads the B00, and the jump itself happens on the following tick.
  for (int i = 0; i < 3 * 32 + 6; ++i) song.Tick();
  EXPECT_EQ(song.module()->currentOrder, 3);
  song.Tick();
  EXPECT_EQ(song.module()->currentOrder, 0);
  EXPECT_EQ(song.module()->currentRow, 0);
  // The V20 stands on row 1, which has not been read again at this point, so 0x20 can only be the
  // value carried across the jump. Unlike the end marker, a jump does not reset it to 128 and is
  // not counted as a restart.
  EXPECT_EQ(song.module()->globalVolume, 0x20);
  EXPECT_EQ(song.module()->tempo, 0x50);
  EXPECT_EQ(KSS_MixerSongRestarts(), 0);
}

// Speed 2 gives row 0 the first two ticks and row 1 the third. Channel 0 meets the portamento with
// its note already sounding, channel 1 meets the same entry with no voice at all, so one run
// covers both outcomes.
TEST(Player, PortamentoWithANoteGlidesOnlyWhenAVoiceSounds) {
  itwriter::Module module = songtest::OnePattern(4, 2);
  module.patterns[0].Set(0, 0, Note(60));
  module.patterns[0].Set(1, 0, Note(72, 1, itwriter::Command('G'), 0x01));
  module.patterns[0].Set(0, 1, Note(72, 1, itwriter::Command('G'), 0x01));  // no voice yet
  Song song(module);
  song.Ticks(2);
  KSSVoice* gliding = song.voiceOf(0);
  ASSERT_NE(gliding, nullptr);
  const int64_t position = gliding->position;
  song.Tick();
  EXPECT_EQ(song.voiceOf(0), gliding);
  EXPECT_GT(gliding->position, position);  // the sample was not restarted
  // The target is held as a frequency, not a note number: note 72 is an octave above note 60,
  // which plays at 8363, so it is twice that. After one tick the voice must lie strictly between
  // the two.
  EXPECT_EQ(song.channel(0).portamentoTarget, 2 * 8363);
  EXPECT_GT(gliding->frequency, 8363);
  EXPECT_LT(gliding->frequency, 8363 * 2);
  // Channel 1 had no voice: the note started normally, the speed was kept.
  ASSERT_NE(song.voiceOf(1), nullptr);
  EXPECT_EQ(song.voiceOf(1)->frequency, 2 * 8363);
  EXPECT_EQ(song.channel(1).portamentoSpeed, 1);
}

// Nodes are value and tick. The sustain loop joins nodes 0 and 1, ticks 0 to 2, and the normal
// loop joins nodes 2 and 3, ticks 4 to 8. Because the two do not overlap, the values show which
// loop is running.
itwriter::Envelope SustainedVolume() {
  itwriter::Envelope envelope;
  envelope.flags = itwriter::kEnvelopeOn | itwriter::kEnvelopeSustain | itwriter::kEnvelopeLoop;
  envelope.nodes = {{64, 0}, {32, 2}, {48, 4}, {16, 8}};
  envelope.sustainStart = 0;
  envelope.sustainEnd = 1;
  envelope.loopStart = 2;
  envelope.loopEnd = 3;
  return envelope;
}

TEST(Player, NoteOffLeavesTheSustainLoopAndFades) {
  itwriter::Module module = songtest::OnePattern(64, 1);
  module.instruments[0].volumeEnvelope = SustainedVolume();
  module.instruments[0].fadeOut = 256;
  module.patterns[0].Set(0, 0, Note(60));
  module.patterns[0].Set(10, 0, Note(itwriter::kNoteOff, 0));
  Song song(module);
  std::vector<int> values;
  for (int i = 0; i < 10; ++i) {
    song.Tick();
    values.push_back(song.voiceOf(0)->volumeEnvelope.value);
  }
  // Sustain loop over ticks 0..2: 64, 48, 32, 64, ...
  EXPECT_EQ(values, (std::vector<int>{64, 48, 32, 64, 48, 32, 64, 48, 32, 64}));
  // The pointer is kept because the voice is freed on the last of the next four ticks, and its
  // fields are still read after that.
  KSSVoice* voice = song.voiceOf(0);
  std::vector<int> fade;
  for (int i = 0; i < 4; ++i) {
    song.Tick();
    fade.push_back(voice->fadeLevel);
  }
  // Released, the envelope runs on from where it stood (tick 1) into its normal loop.
  EXPECT_EQ(voice->volumeEnvelope.value, 48);
  // The position is the envelope tick to be read next. The four ticks after the note-off read
  // envelope ticks 1 to 4. Tick 4 is the node with value 48, which leaves the position at 5.
  EXPECT_EQ(voice->volumeEnvelope.position, 5);
  // Each tick takes the instrument's fade-out of 256 off the level, starting with the tick of the
  // note-off itself. Reaching 0 is what frees the voice, hence state 0 below.
  EXPECT_EQ(fade, (std::vector<int>{768, 512, 256, 0}));
  EXPECT_EQ(voice->state, 0);
}

// Voice numbers count from 1, so voice 1 is index 0. The four notes of row 0 fill all four voices
// and none is in the background, which leaves the fifth note no better choice than the first
// voice.
TEST(Player, EveryVoiceBusyTakesVoice1) {
  itwriter::Module module = songtest::OnePattern(4, 1);
  for (uint8_t channel = 0; channel < 4; ++channel) module.patterns[0].Set(0, channel, Note(60));
  module.patterns[0].Set(1, 4, Note(64));
  Song song(module, {.voices = 4});
  song.Tick();
  EXPECT_EQ(song.module()->voicesInUse, 4);
  song.Tick();
  EXPECT_EQ(song.voiceOf(4), &song.voice(0));
  EXPECT_EQ(song.voiceOf(0), nullptr);  // its channel lost it
  EXPECT_EQ(song.voice(0).note, 64);
}

// With the continue action the second row leaves voices 0 and 1 in the background (state 2) and
// puts its own notes in voices 2 and 3. All four are then busy when channel 2 asks for one. Volume
// 10 loses to volume 40, so index 1 is taken; the foreground voices are left alone.
TEST(Player, BackgroundVoiceWithTheLowestVolumeIsTakenBeforeVoice1) {
  itwriter::Module module = songtest::OnePattern(4, 1);
  module.instruments[0].newNoteAction = 1;  // continue
  module.patterns[0].Set(0, 0, Note(60, 1, 0, 0, 40));
  module.patterns[0].Set(0, 1, Note(60, 1, 0, 0, 10));
  module.patterns[0].Set(1, 0, Note(62, 1, 0, 0, 40));  // pushes voice 1 into the background
  module.patterns[0].Set(1, 1, Note(62, 1, 0, 0, 10));  // pushes voice 2 into the background
  module.patterns[0].Set(2, 2, Note(64));
  Song song(module, {.voices = 4});
  song.Ticks(2);
  EXPECT_EQ(song.voice(0).state, 2);
  EXPECT_EQ(song.voice(1).state, 2);
  song.Tick();
  EXPECT_EQ(song.voiceOf(2), &song.voice(1));  // the quieter background voice
}

TEST(Player, InstrumentOnlyEntryRestartsVolumeAndEnvelopesButNotTheSample) {
  itwriter::Module module = songtest::OnePattern(4, 2);
  module.instruments[0].volumeEnvelope = SustainedVolume();
  module.patterns[0].Set(0, 0, Note(60, 1, 0, 0, 20));
  // No note is given, only an instrument number. The entry is read on the third tick, since the
  // speed is 2.
  module.patterns[0].Set(1, 0, {.instrument = 1});
  Song song(module);
  song.Ticks(2);
  KSSVoice* voice = song.voiceOf(0);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->noteVolume, 20);
  const int64_t position = voice->position;
  song.Tick();
  EXPECT_EQ(song.voiceOf(0), voice);
  EXPECT_EQ(voice->noteVolume, 64);              // the sample's default volume again
  EXPECT_EQ(voice->volumeEnvelope.position, 1);  // stepped once from 0
  EXPECT_GT(voice->position, position);
}

TEST(Player, NoteWithoutInstrumentKeepsTheVolume) {
  itwriter::Module module = songtest::OnePattern(4, 1);
  module.patterns[0].Set(0, 0, Note(60, 1, 0, 0, 20));
  // Instrument 0 stands for no instrument, so nothing reloads the sample's default volume of 64
  // and the 20 from the first note stays.
  module.patterns[0].Set(1, 0, Note(64, 0));
  Song song(module);
  song.Ticks(2);
  ASSERT_NE(song.voiceOf(0), nullptr);
  EXPECT_EQ(song.voiceOf(0)->note, 64);
  EXPECT_EQ(song.voiceOf(0)->noteVolume, 20);
}

// The duplicate cases all use the continue action, so the old voice would play on untouched unless
// the duplicate check acts on it. Check types 1, 2 and 3 compare note, sample and instrument;
// actions 0, 1 and 2 cut, release and fade. In the release flags, 2 alone is a fade and 3 a
// key-off that is fading as well.
TEST(Player, NewNoteActionsAndDuplicateChecks) {
  struct Case {
    const char* name;
    uint8_t newNoteAction, duplicateCheckType, duplicateCheckAction;
    int16_t secondNote;
    int32_t oldState, oldReleaseFlags;  // after the tick: a key-off has started fading (3)
  } cases[] = {
      {"cut", 0, 0, 0, 64, 0, 0},
      {"continue", 1, 0, 0, 64, 2, 0},
      {"note off", 2, 0, 0, 64, 2, 3},
      {"note fade", 3, 0, 0, 64, 2, 2},
      {"duplicate note cut", 1, 1, 0, 60, 0, 0},
      {"other note is no duplicate", 1, 1, 0, 64, 2, 0},
      {"duplicate sample off", 1, 2, 1, 64, 2, 3},
      {"duplicate instrument fade", 1, 3, 2, 64, 2, 2},
  };
  for (const Case& c : cases) {
    itwriter::Module module = songtest::OnePattern(4, 1);
    module.instruments[0].newNoteAction = c.newNoteAction;
    module.instruments[0].duplicateCheckType = c.duplicateCheckType;
    module.instruments[0].duplicateCheckAction = c.duplicateCheckAction;
    module.patterns[0].Set(0, 0, Note(60));
    module.patterns[0].Set(1, 0, Note(c.secondNote));
    Song song(module);
    song.Tick();
    // Taken before the second tick, because from then on the channel may point to the new note's
    // voice.
    KSSVoice* old = song.voiceOf(0);
    song.Tick();
    if (c.oldState == 0) {  // freed, and so the first free voice for the new note
      EXPECT_EQ(song.voiceOf(0), old) << c.name;
      EXPECT_EQ(old->note, c.secondNote) << c.name;
      continue;
    }
    EXPECT_EQ(old->state, c.oldState) << c.name;
    EXPECT_EQ(old->releaseFlags, c.oldReleaseFlags) << c.name;
    EXPECT_NE(song.voiceOf(0), old) << c.name;
  }
}

// The jump on row 3 loops the four rows without meeting the end marker. Over 21 ticks the loop
// starts eleven notes, and the ten that follow the first must all find other voices, since the
// first has to be still audible at the end.
TEST(Player, ContinuedNoteSoundsOnInTheBackground) {
  itwriter::Module module = songtest::OnePattern(4, 1);
  module.instruments[0].newNoteAction = 1;
  module.patterns[0].Set(0, 0, Note(60));
  module.patterns[0].Set(1, 0, Note(67));
  module.patterns[0].Set(3, 0, Effect('B', 0));
  Song song(module);
  song.Tick();
  KSSVoice* old = song.voiceOf(0);
  song.Ticks(20);
  EXPECT_EQ(old->state, 2);
  EXPECT_GT(old->finalVolume, 0);
}

TEST(Player, MalformedPatternDataIsReadWithinItsBytes) {
  // A channel byte above 64 with a mask and a note, then a real entry; then a truncated entry.
  itwriter::Module module = songtest::OnePattern(4, 1);
  for (uint16_t row = 0; row < 4; ++row) module.patterns[0].Set(row, 0, Note(60));  // room
  itwriter::ModuleLayout layout;
  std::vector<uint8_t> image = itwriter::WriteModule(module, &layout);
  ASSERT_NE(layout.patternHeaders[0], 0u);
  const size_t header = layout.patternHeaders[0];
  // Row 0 names channel 70 (0xC6 without its top bit) with a mask and note 0x30. Row 1 is a sound
  // entry for channel 1, note 64 with instrument 1. Row 2 gives channel 2 a mask that promises a
  // note, and the data ends there. The entry for channel 70 must still be consumed in full, or the
  // bytes after it would be read out of step.
  const uint8_t packed[] = {0xC6, 0x01, 0x30, 0x00, 0x81, 0x03, 64, 1, 0x00, 0x82, 0x01};
  // The packed data begins after the pattern's 8-byte header.
  std::copy(std::begin(packed), std::end(packed), image.begin() + header + 8);
  // The length is 16 bits, low byte first. Set to 11, it places the promised note of the last
  // entry outside the pattern, even though the image has more bytes behind it.
  image[header] = sizeof packed;  // the pattern's packed length
  image[header + 1] = 0;
  KSS_MixerPreInit(300, 1, 0);
  ASSERT_EQ(KSS_MixerSetup(3, 44100, 32), 1);
  KSSModule* loaded = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
  ASSERT_NE(loaded, nullptr) << KSS_LastError;
  KSS_PlayModule(loaded);
  // Six ticks of 882 frames, 4 bytes a frame. At speed 1 that reads all four rows and goes on past
  // the end of the pattern.
  std::vector<uint8_t> out(4 * 882 * 6);
  KSS_Mix(static_cast<int32_t>(out.size()), out.data());
  EXPECT_EQ(loaded->channels[0].lastNote, 64);
  EXPECT_EQ(loaded->channels[1].lastMask, 0x01);  // the truncated entry read its mask only
  // Channel 70 is index 69, and its low six bits are 5. A reader that masked the number instead of
  // rejecting it would leave note 0x30 here.
  EXPECT_EQ(loaded->channels[5].lastNote, 0);    // channel byte 70 reached no channel
  KSS_StopModule();
  KSS_MixerRelease();
}

}  // namespace
