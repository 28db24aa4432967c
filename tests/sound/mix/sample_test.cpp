// Sound effects: the key beep, argument refusals, 16-bit data, and voice choice.
#include <vector>

#include "gtest/gtest.h"
#include "sound/api.h"
#include "sound/kss.h"
#include "tests/support/song/song.h"

namespace {

using songtest::Beep;
using songtest::Song;

TEST(SoundEffect, KeyBeepPlaysQuietlyInTheCentre) {
  Song song(songtest::OnePattern());
  // The result is a voice number counted from 1, with 0 kept for refusal, so the voice itself is
  // at number - 1.
  const int32_t number = KSS_PlaySample(Beep().data(), 8, 1925, 22050, 10, 0);
  ASSERT_GE(number, 1);
  EXPECT_EQ(KSS_LastError, KSS_ERROR_NONE);
  song.Tick();
  const KSSVoice& voice = song.voice(number - 1);
  EXPECT_EQ(voice.sampleLength, 1925);
  // A sound effect belongs to no pattern channel, and note -1 sets it apart from the notes of the
  // song.
  EXPECT_EQ(voice.channel, nullptr);
  EXPECT_EQ(voice.note, -1);
  EXPECT_EQ(voice.finalVolume, 10);
  EXPECT_EQ(voice.finalPan, 32);
  // Pan 0 of the range -32 to 32 becomes 32, the middle. The square-root pan law gives each side
  // 10 * sqrt(1/2), about 7.07, cut to 7.
  EXPECT_EQ(voice.leftGain, 7);
  EXPECT_EQ(voice.rightGain, 7);
  // 1925 samples at half the mix rate end within the fourth tick.
  song.Ticks(4);
  // At half the mix rate 1925 samples fill 3850 frames, a little over four ticks of 882, so the
  // five ticks played in total are enough to free the voice.
  EXPECT_EQ(voice.state, 0);
}

TEST(SoundEffect, SixteenBitLengthIsInBytes) {
  Song song(songtest::OnePattern());
  static const std::vector<int16_t> data(2000, 1000);
  const int32_t number = KSS_PlaySample(data.data(), 16, 4000, 44100, 256, 0);
  ASSERT_GE(number, 1);
  EXPECT_EQ(song.voice(number - 1).sampleLength, 2000);
  EXPECT_EQ(song.voice(number - 1).sampleFlags, 2);
}

// Each case spoils one argument and leaves the others valid, so a refusal can be put down to that
// argument. Volume 257 and pan 33 or -33 lie one step outside the accepted ranges.
TEST(SoundEffect, BadArgumentsAreRefusedWithoutTouchingAVoice) {
  struct Case {
    const char* name;
    const void* data;
    int32_t bits, length, rate, volume, pan;
  } cases[] = {
      {"no data", nullptr, 8, 100, 8000, 10, 0},   {"12 bits", Beep().data(), 12, 100, 8000, 10, 0},
      {"length 0", Beep().data(), 8, 0, 8000, 10, 0}, {"rate 0", Beep().data(), 8, 100, 0, 10, 0},
      {"volume 257", Beep().data(), 8, 100, 8000, 257, 0},
      {"volume -1", Beep().data(), 8, 100, 8000, -1, 0},
      {"pan 33", Beep().data(), 8, 100, 8000, 10, 33},
      {"pan -33", Beep().data(), 8, 100, 8000, 10, -33},
  };
  Song song(songtest::OnePattern());
  const int32_t inUse = song.module()->voicesInUse;
  for (const Case& c : cases) {
    // Cleared for each case, so that an error left by the one before cannot satisfy the check.
    KSS_LastError = KSS_ERROR_NONE;
    EXPECT_EQ(KSS_PlaySample(c.data, c.bits, c.length, c.rate, c.volume, c.pan), 0) << c.name;
    EXPECT_EQ(KSS_LastError, KSS_ERROR_CONVENIENCE) << c.name;
    EXPECT_EQ(song.module()->voicesInUse, inUse) << c.name;
    for (int i = 0; i < song.module()->voiceCount; ++i) EXPECT_EQ(song.voice(i).state, 0) << c.name;
  }
}

// The mixer is set up here without a module being played, and that alone must make the call fail,
// as the arguments are the key beep's valid ones.
TEST(SoundEffect, RefusedBeforeAnyModulePlays) {
  KSS_MixerPreInit(300, 1, 0);
  ASSERT_EQ(KSS_MixerSetup(3, 44100, 32), 1);
  EXPECT_EQ(KSS_PlaySample(Beep().data(), 8, 1925, 22050, 10, 0), 0);
  EXPECT_EQ(KSS_LastError, KSS_ERROR_CONVENIENCE);
  KSS_MixerRelease();
}

TEST(SoundEffect, ReplacesVoice1WhenEveryVoiceSounds) {
  itwriter::Module module = songtest::OnePattern(8, 6);
  for (uint8_t channel = 0; channel < 4; ++channel) {
    module.patterns[0].Set(0, channel, songtest::Note(60));
  }
  Song song(module, {.voices = 4});
  song.Tick();
  // The effect takes its voice during the call, not on the next tick, so channel 0 has lost its
  // note as soon as the call returns.
  EXPECT_EQ(KSS_PlaySample(Beep().data(), 8, 1925, 22050, 10, 0), 1);
  EXPECT_EQ(song.voiceOf(0), nullptr);
  EXPECT_EQ(song.voice(0).channel, nullptr);
}

TEST(SoundEffect, SilentWhileTheModuleIsStopped) {
  Song song(songtest::OnePattern());
  KSS_StopModule();
  ASSERT_GE(KSS_PlaySample(Beep().data(), 8, 1925, 22050, 256, 0), 1);
  // Filled with 7 so that the zeros below must have been written by the mixer. The 256 values are
  // exactly the 512 bytes asked for.
  std::vector<int16_t> out(256, 7);
  KSS_Mix(512, out.data());
  for (int16_t v : out) ASSERT_EQ(v, 0);
}

}  // namespace
