// The mixer: tick length, resampling step, output conversion, gains, freeing of silent voices,
// the loop rules, mono, filters, feedback and silence while stopped.
#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "sound/api.h"
#include "sound/api_state.h"
#include "sound/filters.h"
#include "sound/kss.h"
#include "tests/support/song/song.h"

namespace {

using songtest::Note;
using songtest::Song;

// A tick lasts 2.5 / tempo seconds, cut to whole frames: 22050 x 2.5 / 132 = 417.6 gives 417. A
// frame of the default format takes 4 bytes, hence the division of the byte count.
TEST(Mixer, FramesPerTickFollowRateAndTempo) {
  struct Case {
    int32_t rate, tempo, frames;
  } cases[] = {
      {44100, 125, 882}, {22050, 132, 417}, {44100, 255, 432},
      {44100, 32, 3445},  // the slowest tempo a command can set
      {44100, 20, 3445}, {44100, 0, 3445},  // a header below 32 counts as 32
  };
  for (const Case& c : cases) {
    itwriter::Module module = songtest::OnePattern(4, 6, c.tempo);
    Song song(module, {.rate = c.rate});
    EXPECT_EQ(song.Tick().size() / 4, static_cast<size_t>(c.frames))
        << c.rate << " Hz, tempo " << c.tempo;
    // The second tick must be just as long: carrying the dropped 0.6 frame over would make it 418
    // at tempo 132.
    EXPECT_EQ(song.Tick().size() / 4, static_cast<size_t>(c.frames));
  }
}

// The step is 32.32 fixed point: the rate times 2^32 / 44100, with that quotient truncated to
// 97391 first. The result is 814,480,933, about 0.19 sample per frame, so the integer part is 0.
// Multiplying before dividing would give 814,485,521 and fail.
TEST(Mixer, StepOfAC5NoteIsItsRateOverTheMixRate) {
  itwriter::Module module = songtest::OnePattern();
  module.patterns[0].Set(0, 0, Note(60));
  Song song(module);
  song.Tick();
  const KSSVoice* voice = song.voiceOf(0);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->frequency, 8363);
  EXPECT_EQ(voice->step >> 32, 0);
  EXPECT_EQ(voice->step & 0xFFFFFFFF, int64_t{8363} * 97391);
}

// Sound effects of 8-bit values give chunk values of (signed value) x finalVolume in mono.
std::vector<uint8_t> MixedEffects(int32_t format, int8_t value, std::vector<int32_t> volumes) {
  Song song(songtest::OnePattern(), {.format = format});
  // Static so that it outlives the Song, which is destroyed after any local declared below it.
  // Every call refills it, so a returned tick must be finished before the next call.
  static std::vector<int8_t> data(4096);
  std::fill(data.begin(), data.end(), value);
  for (int32_t volume : volumes) {
    // Volume v at global volume 128 is finalVolume v, up to 255.
    KSS_PlaySample(data.data(), 8, static_cast<int32_t>(data.size()), 8000, volume, 0);
  }
  std::vector<uint8_t> tick = song.Tick();
  return {tick.begin(), tick.begin() + 8};
}

// One voice cannot clip, since -128 x 255 is only -32640, so the first two cases add a second: 127
// x (255 + 60) = 40005. The 8-bit output is the clipped value plus 32768, shifted right by 8: 1270
// gives 34038 >> 8 = 132.
TEST(Mixer, OutputConversionClipsAndOffsets) {
  struct Case {
    int8_t value;
    std::vector<int32_t> volumes;
    int32_t chunk;  // what the chunk holds
    uint8_t eightBit;
    int16_t sixteenBit;
  } cases[] = {
      {127, {255, 60}, 40005, 255, 32767},
      {-128, {255, 58}, -40064, 0, -32768},
      {0, {}, 0, 128, 0},
      {127, {10}, 1270, 132, 1270},
      {-128, {10}, -1280, 123, -1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    EXPECT_EQ(MixedEffects(KSS_FORMAT_8BIT_MONO, c.value, c.volumes)[0], c.eightBit);
    const std::vector<uint8_t> wide = MixedEffects(KSS_FORMAT_16BIT_MONO, c.value, c.volumes);
    EXPECT_EQ(static_cast<int16_t>(wide[0] | wide[1] << 8), c.sixteenBit);
  }
}

// Pan is shifted to 0..64 and each gain is 255 times the square root of its side's share: in the
// middle 255 x sqrt(32 / 64) = 180.3, cut to 180. The sum of the squared gains thus stays nearly
// constant across the range.
TEST(Mixer, GainsFollowTheSquareRootPanLaw) {
  struct Case {
    int32_t pan;  // sound-effect pan -32..32
    int32_t left, right;
  } cases[] = {{-32, 255, 0}, {0, 180, 180}, {32, 0, 255}};
  static const int8_t data[1000] = {};
  for (const Case& c : cases) {
    Song song(songtest::OnePattern());
    const int32_t number = KSS_PlaySample(data, 8, sizeof data, 100, 255, c.pan);
    song.Tick();
    // KSS_PlaySample's number counts from 1, the voice array from 0.
    const KSSVoice& voice = song.voice(number - 1);
    EXPECT_EQ(voice.finalVolume, 255);
    EXPECT_EQ(voice.finalPan, c.pan + 32);
    EXPECT_EQ(voice.leftGain, c.left) << c.pan;
    EXPECT_EQ(voice.rightGain, c.right) << c.pan;
  }
}

// Hard left would give 200 and 0 if pan still applied; in mono both gains equal the volume.
TEST(Mixer, MonoIgnoresPan) {
  static const int8_t data[1000] = {};
  Song song(songtest::OnePattern(), {.format = KSS_FORMAT_16BIT_MONO});
  const int32_t number = KSS_PlaySample(data, 8, sizeof data, 100, 200, -32);
  song.Tick();
  EXPECT_EQ(song.voice(number - 1).leftGain, 200);
  EXPECT_EQ(song.voice(number - 1).rightGain, 200);
}

TEST(Mixer, SilentVoicesAreFreedAfterTheLimitAndOneAudibleTickRestartsTheCount) {
  static const int8_t data[100] = {1};
  itwriter::Module module = songtest::OnePattern();
  module.patterns[0].Set(7, 0, songtest::Effect('B', 0));  // loops without restarting the song
  Song song(module, {.silentTickLimit = 300});
  const int32_t number = KSS_PlaySample(data, 8, sizeof data, 1, 0, 0);  // 1 Hz: never runs out
  KSSVoice& voice = song.voice(number - 1);
  for (int tick = 0; tick < 299; ++tick) song.Tick();
  EXPECT_EQ(voice.state, 1);
  EXPECT_EQ(voice.silentTicks, 299);
  // The reference stays on the same voice record, and the next tick works out the volume again
  // from this field, so a single write makes the voice audible.
  voice.baseVolume = 40;  // one audible tick
  song.Tick();
  EXPECT_EQ(voice.silentTicks, 0);
  voice.baseVolume = 0;
  for (int tick = 0; tick < 299; ++tick) song.Tick();
  EXPECT_EQ(voice.state, 1);
  // The 300th silent tick in a row frees the voice. The 299 counted before the audible tick no
  // longer matter.
  song.Tick();
  EXPECT_EQ(voice.state, 0);
}

// The ramp sample's value at each output frame, read back from 16-bit mono output.
std::vector<int> PlayedRamp(const itwriter::Module& module, int ticks, int32_t rate = 44100) {
  Song song(module, {.format = KSS_FORMAT_16BIT_MONO, .rate = rate});
  const std::vector<int16_t> out = Song::Values16(song.Ticks(ticks));
  // Mono output is sample value times finalVolume, so dividing by the volume recovers the ramp.
  // The volume is read after the last tick: it has to be constant throughout, and a voice that has
  // already ended yields only zeros.
  const int gain = song.voiceOf(0) != nullptr ? song.voiceOf(0)->finalVolume : 0;
  std::vector<int> values;
  for (int16_t v : out) values.push_back(gain > 0 ? v / gain : 0);
  return values;
}

TEST(Mixer, ForwardLoopRepeatsEvery127FramesAtHalfSpeed) {
  // Loop [0, 64) at step 0.5: positions 0, 0.5 .. 63.0, then the overshoot is dropped. At
  // 32768 Hz the step's fraction is exact (2^32 / 32768 has no remainder).
  itwriter::Module module = songtest::RampModule(64, 16384, itwriter::kSampleLoop, 0, 64);
  module.patterns[0].Set(0, 0, Note(60));
  const std::vector<int> values = PlayedRamp(module, 2, 32768);
  ASSERT_GE(values.size(), 400u);
  // Sample i of the ramp holds i + 1, so frame 126 at position 63.0 reads 64. If position 63.5
  // were played as well, the period would be 128 frames.
  for (int frame = 0; frame < 127; ++frame) EXPECT_EQ(values[frame], frame / 2 + 1) << frame;
  for (int frame = 127; frame < 400; ++frame)
    EXPECT_EQ(values[frame], values[frame - 127]) << frame;
}

TEST(Mixer, PingPongLoopTurnsAtBothEnds) {
  itwriter::Module module = songtest::RampModule(
      8, 44100, itwriter::kSampleLoop | itwriter::kSamplePingPongLoop, 0, 4);
  module.patterns[0].Set(0, 0, Note(60));
  const std::vector<int> values = PlayedRamp(module, 1);
  // The turning samples 4 and 1 sound once per turn, which makes the period 6 frames; the ramp's
  // values above 4 lie outside the loop and are never heard.
  const std::vector<int> expected = {1, 2, 3, 4, 3, 2, 1, 2, 3, 4, 3, 2, 1, 2};
  EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 14), expected);
}

TEST(Mixer, LoopShorterThanAStepPlaysOneFramePerWrap) {
  // Loop [2, 3) at four samples per frame: from position 0 no whole step fits before the loop
  // end, so the position wraps at once, and from then on every frame is sample 2.
  itwriter::Module module = songtest::RampModule(8, 4 * 44100, itwriter::kSampleLoop, 2, 3);
  module.patterns[0].Set(0, 0, Note(60));
  const std::vector<int> values = PlayedRamp(module, 3);
  ASSERT_EQ(values.size(), 3u * 882);
  // The value 3 is sample 2. ASSERT stops at the first wrong frame instead of reporting up to 2646
  // of them.
  for (size_t frame = 0; frame < values.size(); ++frame) ASSERT_EQ(values[frame], 3) << frame;
}

TEST(Mixer, SampleWithoutLoopEndsWhenItsDataEnds) {
  itwriter::Module module = songtest::RampModule(100, 44100, 0, 0, 0);
  module.patterns[0].Set(0, 0, Note(60));
  Song song(module, {.format = KSS_FORMAT_16BIT_MONO});
  const std::vector<int16_t> out = Song::Values16(song.Tick());
  // Positions 0..98 leave 99 whole steps before the last position of the data.
  EXPECT_NE(out[98], 0);
  // The hundredth sample is never heard: the voice ends once no whole step is left, and the rest
  // of the tick is silence.
  EXPECT_EQ(out[99], 0);
  EXPECT_EQ(song.voiceOf(0), nullptr);
  EXPECT_EQ(song.voice(0).state, 0);
}

TEST(Mixer, LowPassCoefficientsAtTheirLimits) {
  Song song(songtest::OnePattern());
  struct Case {
    int32_t cutoff, a, b;
  } cases[] = {{1000, 31, 224}, {10, 1, 255}, {5, 1, 255}, {44100, 220, 35}};
  for (const Case& c : cases) {
    kss::SetFilterCutoff(kss::PublicState(), kss::kLowPass, c.cutoff);
    EXPECT_EQ(kss::PublicState()->lowPass.a, c.a) << c.cutoff;
    EXPECT_EQ(kss::PublicState()->lowPass.b, c.b) << c.cutoff;
  }
}

TEST(Mixer, LowPassSmoothsTheSquareWave) {
  // The tiny module's square wave, unfiltered and with the low-pass at 100 Hz.
  auto peak = [](uint8_t filterCommand, uint8_t cutoffCommand) {
    itwriter::Module module = songtest::OnePattern();
    // A cell holds one command, so the three settings sit on separate channels of the same row.
    module.patterns[0].Set(0, 0, Note(60, 1, itwriter::Command('S'), filterCommand));
    module.patterns[0].Set(0, 1, songtest::Effect('S', cutoffCommand));
    module.patterns[0].Set(0, 2, songtest::Effect('S', 0x05));
    Song song(module, {.format = KSS_FORMAT_16BIT_MONO});
    // The first four ticks are discarded, so the peak is measured after the filter has had time to
    // settle.
    song.Ticks(4);
    int peak = 0;
    for (int16_t v : Song::Values16(song.Ticks(4))) peak = std::max(peak, std::abs(int(v)));
    return peak;
  };
  const int unfiltered = peak(0x00, 0x00);
  EXPECT_GT(unfiltered, 1000);
  EXPECT_LT(peak(0x02, 0x0A), unfiltered / 2);  // low-pass at 100 Hz
}

// The caller's buffer is input as well as output here: KSS_Mix reads its old contents before
// overwriting them.
TEST(Mixer, FeedbackAddsTheAttenuatedOldOutput) {
  itwriter::Module module = songtest::OnePattern();
  module.patterns[0].Set(0, 0, songtest::Effect('S', 0x07));
  {
    Song song(module, {.format = KSS_FORMAT_16BIT_MONO});
    std::vector<int16_t> buffer(16, 1000);
    KSS_Mix(32, buffer.data());
    EXPECT_EQ(buffer[0], 500);  // silence + 1000 >> 1
    EXPECT_EQ(buffer[15], 500);
  }
  {
    Song song(module, {.format = KSS_FORMAT_8BIT_MONO});
    std::vector<uint8_t> buffer(16, 200);
    KSS_Mix(16, buffer.data());
    // Old 8-bit output is taken relative to 128 and halved at 16-bit scale: 200 is 72 above the
    // middle, and 36 above it gives 164.
    EXPECT_EQ(buffer[0], ((72 << 7) + 32768) >> 8);
  }
}

// A trailing partial frame is left untouched: 11 bytes hold two 4-byte frames, so 8 are written.
// The filler 0x55 differs from both silence values, which makes any stray write visible.
TEST(Mixer, StoppedMixerWritesWholeFramesOfSilenceOnly) {
  struct Case {
    int32_t format;
    int32_t bytes;
    uint8_t silence;
    int32_t written;
  } cases[] = {{KSS_FORMAT_8BIT_MONO, 7, 0x80, 7},
               {KSS_FORMAT_16BIT_MONO, 7, 0x00, 6},
               {KSS_FORMAT_8BIT_STEREO, 5, 0x80, 4},
               {KSS_FORMAT_16BIT_STEREO, 11, 0x00, 8},
               {KSS_FORMAT_16BIT_STEREO, 3, 0x00, 0}};
  for (const Case& c : cases) {
    Song song(songtest::OnePattern(), {.format = c.format});
    KSS_StopModule();
    std::vector<uint8_t> buffer(16, 0x55);
    KSS_Mix(c.bytes, buffer.data());
    for (int32_t i = 0; i < 16; ++i) {
      EXPECT_EQ(buffer[i], i < c.written ? c.silence : 0x55)
          << "format " << c.format << " byte " << i;
    }
  }
}

// Random volume and pan make the notes depend on the random sequence, so the bytes match only if
// each new Song starts that sequence afresh. The scopes end the first Song before the second
// begins, as both use the one public mixer.
TEST(Mixer, RendersAreReproducible) {
  itwriter::Module module = songtest::OnePattern();
  module.instruments[0].randomVolume = 50;
  module.instruments[0].randomPan = 30;
  module.patterns[0].Set(0, 0, Note(60));
  module.patterns[0].Set(2, 1, Note(64));
  module.patterns[0].Set(4, 2, Note(67, 1, itwriter::Command('Y'), 0x48));
  module.patterns[0].Set(4, 3, songtest::Effect('S', 0x53));
  std::vector<uint8_t> first, second;
  {
    Song song(module);
    first = song.Ticks(40);
  }
  {
    Song song(module);
    second = song.Ticks(40);
  }
  EXPECT_EQ(first, second);
}

}  // namespace
