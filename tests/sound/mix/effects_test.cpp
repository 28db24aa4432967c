// The volume column and the effect commands, tick by tick: each case plays a few rows and
// records one value after every tick.
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sound/api_state.h"
#include "sound/kss.h"
#include "tests/support/song/song.h"

namespace {

using songtest::Effect;
using songtest::Note;
using songtest::Song;

using Probe = std::function<int(const Song&)>;

// Takes a pointer to member so that one null check serves every voice probe. The lookup is
// repeated on each call because the channel's voice can appear, change or go away between ticks,
// as the SC2 and SD1 cases show.
int VoiceField(const Song& song, int KSSVoice::*field) {
  const KSSVoice* voice = song.voiceOf(0);
  return voice != nullptr ? voice->*field : -1;  // -1: the channel has no voice
}
const Probe kNoteVolume = [](const Song& s) { return VoiceField(s, &KSSVoice::noteVolume); };
const Probe kFrequency = [](const Song& s) { return VoiceField(s, &KSSVoice::frequency); };
// An offset in Hz to the note's frequency. For J47 it is 2174 on the second tick, because 8363 x
// 2^(4/12) is about 10537, and 4167 on the third, for seven semitones.
const Probe kFrequencyModifier = [](const Song& s) {
  return VoiceField(s, &KSSVoice::frequencyModifier);
};
// An offset that rests at 0. Tremor's silent ticks show -64, which cancels a full note volume of
// 64.
const Probe kVolumeModifier = [](const Song& s) {
  return VoiceField(s, &KSSVoice::volumeModifier);
};
// Unlike the volume and pan modifiers, this one rests at 128, not 0: the 140 on the first tick of
// H44 is 128 + 12.
const Probe kPitchModifier = [](const Song& s) { return VoiceField(s, &KSSVoice::pitchModifier); };
const Probe kPanModifier = [](const Song& s) { return VoiceField(s, &KSSVoice::panModifier); };
const Probe kPan = [](const Song& s) { return VoiceField(s, &KSSVoice::pan); };
const Probe kVoiceState = [](const Song& s) { return VoiceField(s, &KSSVoice::state); };
// The probes from here on read the module or the channel, not a voice, so they give real values
// even in cases that play no note, such as the tempo and row ones.
const Probe kTempo = [](const Song& s) { return s.module()->tempo; };
const Probe kRow = [](const Song& s) { return s.module()->currentRow; };
const Probe kGlobalVolume = [](const Song& s) { return s.module()->globalVolume; };
const Probe kChannelVolume = [](const Song& s) { return s.channel(0).volume; };
const Probe kChannelPan = [](const Song& s) { return s.channel(0).pan; };
// Counts ticks since the last retrigger and is back at 0 on the tick that retriggers, so Q03 reads
// 1, 2, 0.
const Probe kRetriggerCount = [](const Song& s) { return s.channel(0).retriggerCount; };

// An aggregate filled by position, so the order of the fields matters to every entry in the table.
// The two defaulted fields come last so that entries can omit them; only the T05 case gives a
// tempo, its trailing 34.
struct Case {
  std::string name;
  int speed;
  std::vector<itwriter::Cell> cells;
  Probe probe;
  // The length of this list also sets how many ticks are played, and dividing it by speed gives
  // the rows covered. Six values at speed 3 span rows 0 and 1, which is how the D00 case sees its
  // second row.
  std::vector<int> expected;  // one value per tick
  int tempo = 125;
  int rows = 32;
};

// Commands are numbered by their letter's place in the alphabet, and the table writes some of them
// directly: 5 is E, 6 is F, 8 is H, 16 is P and 21 is U.
constexpr uint8_t kD = itwriter::Command('D');
constexpr uint8_t kG = itwriter::Command('G');
constexpr uint8_t kQ = itwriter::Command('Q');
constexpr uint8_t kS = itwriter::Command('S');

// Volume column: c x = 85 + x, d x = 95 + x, a x = 65 + x, b x = 75 + x, pan p = 128 + p,
// g x = 193 + x, h x = 203 + x.
std::vector<Case> Cases() {
  // Most slides skip a row's first tick, so D04 from 40 reads 40, 36, 32, but D0F, P04 and W04 act
  // on it too. Results stop at the limits: D0F goes 25, 10, 0 and T05 from 34 stops at 32, not 29.
  // At 0 Hz the slides differ: EDF frees the voice, seen as -1, while G leaves it playing at 0.
  // SD3 lists a fourth tick at speed 3 to show that the delayed note does not turn up on the next
  // row either.
  return {
      {"D04 slides down from the second tick", 6, {{0, 0, Note(60, 1, kD, 0x04, 40)}},
       kNoteVolume, {40, 36, 32, 28, 24, 20}},
      {"D0F slides down from the first tick", 3, {{0, 0, Note(60, 1, kD, 0x0F, 40)}},
       kNoteVolume, {25, 10, 0}},
      {"D40 slides up", 3, {{0, 0, Note(60, 1, kD, 0x40, 40)}}, kNoteVolume, {40, 44, 48}},
      {"DF2 lowers once", 3, {{0, 0, Note(60, 1, kD, 0xF2, 40)}}, kNoteVolume, {38, 38, 38}},
      {"D2F raises once", 3, {{0, 0, Note(60, 1, kD, 0x2F, 40)}}, kNoteVolume, {42, 42, 42}},
      {"DFF is a fine slide up by 15", 2, {{0, 0, Note(60, 1, kD, 0xFF, 40)}}, kNoteVolume,
       {55, 55}},
      {"D00 takes the memory", 3,
       {{0, 0, Note(60, 1, kD, 0x04, 40)}, {1, 0, Effect('D', 0x00)}}, kNoteVolume,
       {40, 36, 32, 32, 28, 24}},
      {"volume column d2", 3, {{0, 0, Note(60, 1, 0, 0, 97)}}, kNoteVolume, {64, 62, 60}},
      {"volume column c3 after a set volume", 3,
       {{0, 0, Note(60, 1, 0, 0, 40)}, {1, 0, {.volume = 88}}}, kNoteVolume,
       {40, 40, 40, 40, 43, 46}},
      {"volume column b3 once", 2, {{0, 0, Note(60, 1, 0, 0, 78)}}, kNoteVolume, {61, 61}},
      {"volume column 130 pans voice and channel", 1, {{0, 0, Note(60, 1, 0, 0, 130)}}, kPan, {2}},
      {"volume column 130 sets the channel's pan", 1, {{0, 0, Note(60, 1, 0, 0, 130)}},
       kChannelPan, {2}},
      {"volume column 213 does nothing", 1, {{0, 0, Note(60, 1, 0, 0, 213)}}, kNoteVolume, {64}},
      {"E01 keeps the first tick and slides down after", 3, {{0, 0, Note(60, 1, 5, 0x01)}},
       kFrequency, {8364, 8335, 8306}},
      {"F01 mirrors it", 3, {{0, 0, Note(60, 1, 6, 0x01)}}, kFrequency, {8364, 8394, 8424}},
      {"EF4 is one fine step", 3, {{0, 0, Note(60, 1, 5, 0xF4)}}, kFrequency, {8244, 8244, 8244}},
      {"EDF slides the voice down to 0 Hz and frees it", 20, {{0, 0, Note(60, 1, 5, 0xDF)}},
       kFrequency, {8366, 3741, 1673, 748, 334, 149, 66, 29, 12, 5, 2, -1}},
      {"G00 with speed 0 never moves", 3,
       {{0, 0, Note(60)}, {1, 0, Note(72, 1, kG, 0x00)}}, kFrequency,
       {8363, 8363, 8363, 8363, 8363, 8363}},
      // A step up when read and one down on the first tick would not cancel (table rounding):
      // the frequency must not move on any tick.
      {"G to the frequency already playing stays there", 3,
       {{0, 0, Note(60)}, {1, 0, Note(60, 1, kG, 0x10)}}, kFrequency,
       {8363, 8363, 8363, 8363, 8363, 8363}},
      {"volume column g to the frequency already playing stays there", 3,
       {{0, 0, Note(60)}, {1, 0, Note(60, 1, 0, 0, 199)}}, kFrequency,
       {8363, 8363, 8363, 8363, 8363, 8363}},
      {"G without a target slides down to 0 Hz and the voice stays", 12,
       {{0, 0, Note(60)}, {1, 0, Effect('G', 0xFF)}}, kFrequency,
       {8363, 8363, 8363, 8363, 8363, 8363, 8363, 8363, 8363, 8363, 8363, 8363,
        8365, 3332, 1327, 528, 210, 83, 33, 13, 5, 1, 0, 0}},
      {"J47 steps through the chord", 6, {{0, 0, Note(60, 1, 10, 0x47)}},
       kFrequencyModifier, {0, 2174, 4167, 0, 2174, 4167}},
      {"I21 is on two ticks, off one", 6, {{0, 0, Note(60, 1, 9, 0x21)}},
       kVolumeModifier, {0, 0, -64, 0, 0, -64}},
      {"H44 swings the pitch", 3, {{0, 0, Note(60, 1, 8, 0x44)}}, kPitchModifier, {140, 150, 157}},
      {"U44 swings it a quarter as far", 3, {{0, 0, Note(60, 1, 21, 0x44)}}, kPitchModifier,
       {131, 133, 135}},
      // h4 runs the coarse vibrato (depth 16) and then U its fine one (depth 4), each moving
      // the shared position by 16: 128 + 12 + 5, 128 + 29 + 8, 128 + 29 + 5.
      {"volume column h stays coarse beside U on its row", 3,
       {{0, 0, Note(60, 1, 21, 0x44, 207)}}, kPitchModifier, {145, 165, 162}},
      {"S31 selects the ramp for H", 2,
       {{0, 0, Note(60, 1, 8, 0x44)}, {0, 1, Effect('S', 0x31)}}, kPitchModifier, {140, 150}},
      {"R44 swings the volume", 3, {{0, 0, Note(60, 1, 18, 0x44)}}, kVolumeModifier, {3, 5, 7}},
      {"Y88 swings the pan", 3, {{0, 0, Note(60, 1, 25, 0x88)}}, kPanModifier, {3, 6, 8}},
      {"P04 slides right on every tick", 3, {{0, 0, Note(60, 1, 16, 0x04)}}, kPan, {36, 40, 44}},
      {"P2F slides left once", 2, {{0, 0, Note(60, 1, 16, 0x2F)}}, kPan, {30, 30}},
      {"X80 centres", 1, {{0, 0, Note(60, 1, 24, 0x00)}, {1, 0, Effect('X', 0x80)}}, kPan, {0, 32}},
      {"S84 pans the voice", 1, {{0, 0, Note(60, 1, kS, 0x84)}}, kPan, {18}},
      {"M and N04 slide the channel volume", 3,
       {{0, 0, Effect('M', 0x30)}, {1, 0, Effect('N', 0x04)}}, kChannelVolume,
       {48, 48, 48, 48, 44, 40}},
      {"W04 slides the global volume", 3, {{0, 0, Effect('W', 0x04)}}, kGlobalVolume,
       {124, 120, 116}},
      {"V20 sets the global volume", 1, {{0, 0, Effect('V', 0x20)}}, kGlobalVolume, {32}},
      {"T18 slides the tempo up", 3, {{0, 0, Effect('T', 0x18)}}, kTempo, {125, 133, 141}},
      {"T05 stops at 32", 3, {{0, 0, Effect('T', 0x05)}}, kTempo, {34, 32, 32}, 34},
      {"T00 repeats the last slide", 3, {{0, 0, Effect('T', 0x18)}, {1, 0, Effect('T', 0x00)}},
       kTempo, {125, 133, 141, 141, 149, 157}},
      {"T10 slides by 0", 3, {{0, 0, Effect('T', 0x10)}}, kTempo, {125, 125, 125}},
      {"T40 sets the tempo", 1, {{0, 0, Effect('T', 0x40)}}, kTempo, {64}},
      {"Q03 counts from the note across rows", 2,
       {{0, 0, Note(60, 1, kQ, 0x03)}, {1, 0, Effect('Q', 0)}, {2, 0, Effect('Q', 0)},
        {3, 0, Effect('Q', 0)}, {4, 0, Effect('Q', 0)}},
       kRetriggerCount, {1, 2, 0, 1, 2, 0, 1, 2, 0}},
      {"Q00 with an empty memory retriggers every tick", 3, {{0, 0, Note(60, 1, kQ, 0x00)}},
       kRetriggerCount, {0, 0, 0}},
      {"Q51 halves by 16 each tick", 3, {{0, 0, Note(60, 1, kQ, 0x51, 40)}}, kNoteVolume,
       {24, 8, 0}},
      {"SC0 cuts on the first tick", 3, {{0, 0, Note(60, 1, kS, 0xC0)}}, kVoiceState, {-1, -1, -1}},
      {"SC2 cuts on the third tick", 3, {{0, 0, Note(60, 1, kS, 0xC2)}}, kVoiceState, {1, 1, -1}},
      {"SD1 starts the note on the second tick", 3, {{0, 0, Note(60, 1, kS, 0xD1)}}, kVoiceState,
       {-1, 1, 1}},
      {"SD3 at speed 3 never starts its note", 3, {{0, 0, Note(60, 1, kS, 0xD3)}}, kVoiceState,
       {-1, -1, -1, -1}},
      {"SB0 and SB2 play the section three times", 1,
       {{2, 0, Effect('S', 0xB0)}, {4, 0, Effect('S', 0xB2)}}, kRow,
       {0, 1, 2, 3, 4, 2, 3, 4, 2, 3, 4, 5, 6}},
      {"a second SB loop starts after the first", 1,
       {{1, 0, Effect('S', 0xB0)}, {2, 0, Effect('S', 0xB1)}, {4, 0, Effect('S', 0xB1)}}, kRow,
       {0, 1, 2, 1, 2, 3, 4, 3, 4, 5}},
  };
}

// Each case gets its own module and Song, so effect memory and channel settings start afresh and a
// case must set up in its own cells whatever it relies on.
TEST(Effects, TickByTick) {
  for (const Case& c : Cases()) {
    itwriter::Module module = songtest::OnePattern(c.rows, c.speed, c.tempo);
    for (const itwriter::Cell& cell : c.cells)
      module.patterns[0].Set(cell.row, cell.channel, cell.entry);
    Song song(module);
    std::vector<int> values;
    // The probe runs after the tick, so it sees the result of that tick's effects. Value i belongs
    // to row i / speed as long as no SB loop repeats rows.
    for (size_t tick = 0; tick < c.expected.size(); ++tick) {
      song.Tick();
      values.push_back(c.probe(song));
    }
    // Comparing whole lists makes a failure print every tick, which shows where the values first
    // part.
    EXPECT_EQ(values, c.expected) << c.name;
  }
}

TEST(Effects, FilterCommandsSetTheCutoffAndSwitchTheSelectedFilter) {
  // At speed 1 a row lasts one tick, so each song.Tick() below plays exactly the next row.
  itwriter::Module module = songtest::OnePattern(8, 1);
  module.patterns[0].Set(0, 0, Effect('S', 0x08));  // 10 Hz, still off
  module.patterns[0].Set(1, 0, Effect('S', 0x05));  // on
  module.patterns[0].Set(2, 0, Effect('S', 0x03));  // select the high-pass
  // Channel 0 chose the high-pass earlier on this same row, yet this command sets the low-pass to
  // 44100 and leaves the high-pass at 1000. The selection belongs to the channel, while the
  // filters are shared by all channels.
  module.patterns[0].Set(2, 1, Effect('S', 0x0F));
  module.patterns[0].Set(3, 1, Effect('S', 0x04));  // channel 1 still selects the low-pass
  module.patterns[0].Set(4, 0, Effect('S', 0x21));  // high-pass cut-off slides up
  Song song(module);
  // Reads the flags anew at each call, since they change from tick to tick; a value saved once
  // would go stale.
  auto flags = [] { return kss::PublicState()->playFlags.load(); };
  song.Tick();
  EXPECT_EQ(kss::PublicState()->lowPass.cutoff, 10);
  EXPECT_FALSE(flags() & kss::kLowPassOn);
  song.Tick();
  EXPECT_TRUE(flags() & kss::kLowPassOn);
  song.Tick();
  EXPECT_EQ(kss::PublicState()->lowPass.cutoff, 44100);
  EXPECT_EQ(kss::PublicState()->highPass.cutoff, 1000);
  song.Tick();
  EXPECT_FALSE(flags() & kss::kLowPassOn);
  song.Tick();
  // One slide down when read (1000 - 15 - 1), one up on the tick (984 + 14 + 1).
  EXPECT_EQ(kss::PublicState()->highPass.cutoff, 999);
  // Selecting the high-pass and sliding its cut-off do not switch it on. Only an S05 from a
  // channel that has it selected would, and channel 0 sent its S05 while still on the low-pass.
  EXPECT_FALSE(flags() & kss::kHighPassOn);
}

// The O parameter counts blocks of 256 samples, so O20 starts the note at 0x20 x 0x100 = 0x2000.
TEST(Effects, SampleOffsetStartsANewNoteLater) {
  itwriter::Module module = songtest::RampModule(0x3000, 8363, 0, 0, 0);
  module.patterns[0].Set(0, 0, Note(60, 1, itwriter::Command('O'), 0x20));
  module.patterns[0].Set(0, 1, Note(60, 1, itwriter::Command('S'), 0xA1));  // bits 16..19 only
  module.patterns[0].Set(1, 0, Effect('O', 0x10));  // no new note: no jump
  Song song(module);
  song.Tick();
  const int64_t step = song.voiceOf(0)->step;
  // Positions are fixed point with 32 fraction bits. A tick at tempo 125 lasts 44100 x 2.5 / 125 =
  // 882 frames, so after the first tick the voice is 882 steps past its starting offset.
  EXPECT_EQ(song.voiceOf(0)->position, (int64_t{0x2000} << 32) + 882 * step);
  song.Ticks(6);
  // Had the later O10 moved the playing voice, it would have gone back to 0x1000 and fallen below
  // this bound.
  EXPECT_GT(song.voiceOf(0)->position >> 32, 0x2000);
}

TEST(Effects, PastNoteAndEnvelopeSwitches) {
  itwriter::Module module = songtest::OnePattern(8, 1);
  // With this action the second note does not cut the first, which plays on as a background voice.
  // The S7x commands below need both voices to exist.
  module.instruments[0].newNoteAction = 1;
  module.instruments[0].volumeEnvelope.flags = itwriter::kEnvelopeOn;
  // Both nodes hold 32, so the envelope's value is the same at every point and the check on the
  // held value does not depend on the tick at which it was switched off.
  module.instruments[0].volumeEnvelope.nodes = {{32, 0}, {32, 4}};
  module.patterns[0].Set(0, 0, Note(60));
  module.patterns[0].Set(1, 0, Note(62));
  module.patterns[0].Set(2, 0, Effect('S', 0x71));  // the background voice is keyed off
  module.patterns[0].Set(3, 0, Effect('S', 0x77));  // the current voice's envelope off
  module.patterns[0].Set(4, 0, Effect('S', 0x70));  // the background voice is freed
  Song song(module);
  song.Ticks(2);
  // Taken by index because voiceOf(0) now gives the voice of the second note. The reference
  // follows the first note's record through the remaining ticks, even once it has been freed.
  KSSVoice& background = song.voice(0);
  // State 2 is a voice moved to the background; a current one reads 1, as in the SC2 case, and a
  // free one 0.
  EXPECT_EQ(background.state, 2);
  song.Tick();
  // Bit 1 of releaseFlags is the key-off mark. S71 sets it on the background voice without freeing
  // it; that happens only at S70, two rows later.
  EXPECT_EQ(background.releaseFlags & 1, 1);
  song.Tick();
  // S77 acts on the channel's current voice, unlike S71 and S70. It clears the envelope's on bit
  // but does not reset its value.
  EXPECT_EQ(song.voiceOf(0)->volumeEnvelope.flags & 1, 0);
  EXPECT_EQ(song.voiceOf(0)->volumeEnvelope.value, 32);  // held where it stopped
  song.Tick();
  EXPECT_EQ(background.state, 0);
}

}  // namespace
