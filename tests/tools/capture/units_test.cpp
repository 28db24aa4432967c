// The capture's parts that need no picture: its frame schedule, its command line, and its
// sound track's ring, whose length decides where the mixer's echo lands.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/api.h"
#include "sound/kss.h"
#include "tests/support/itwriter/it_writer.h"
#include "tools/capture/options.h"
#include "tools/capture/schedule.h"
#include "tools/capture/sound_track.h"

namespace {

// The cases mix even and uneven divisions. 44100 / 60 is exactly 735 sound frames a picture, while
// 11025 / 60 is 183.75, so shares there must alternate between 183 and 184. A part picture at the
// end counts as a whole one: 1.01 s at 30 fps is 30.3, hence 31 pictures, and 0.001 s still gives
// one.
TEST(Schedule, EachPictureGetsItsShareOfTheSoundAndTheTotalIsExact) {
  struct Case {
    double seconds;
    int32_t fps, rate;
    int64_t pictures;
  };
  for (Case c : {Case{20, 60, 44100, 1200}, Case{1, 60, 11025, 60}, Case{2.5, 24, 22050, 60},
                 Case{1.01, 30, 44100, 31}, Case{0.001, 60, 44100, 1}}) {
    const capture::Schedule s = capture::MakeSchedule(c.seconds, c.fps, c.rate);
    SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.fps) + " fps");
    EXPECT_EQ(s.soundFrames, std::llround(c.seconds * c.rate));
    EXPECT_EQ(s.videoFrames, c.pictures);
    int64_t total = 0;
    for (int64_t n = 0; n < s.videoFrames; n++) {
      const int64_t share = capture::SoundFramesOf(s, n);
      // The bounds are the quotient rounded down and up. In the 1.01 s case 30 pictures take 1470
      // frames each, 44100 together, and the last gets the remaining 441 of 44541, far below the
      // lower bound.
      if (n + 1 < s.videoFrames) {  // only the last picture may be cut short by the end
        EXPECT_GE(share, c.rate / c.fps);
        EXPECT_LE(share, (c.rate + c.fps - 1) / c.fps);
      }
      total += share;
    }
    // Shares have to come from a running position, not from rounding each one alone: 60 pictures
    // of 184 would make 11040 frames where one second at 11025 Hz has 11025, and sound would drift
    // from picture.
    EXPECT_EQ(total, s.soundFrames);
    // Time counts from the start of a picture, so the last of 31 pictures at 30 fps is at 1.0 s,
    // not at the end of the capture.
    EXPECT_DOUBLE_EQ(capture::EffectTimeOf(s, s.videoFrames - 1), (s.videoFrames - 1.0) / c.fps);
  }
}

// Runs the parser on a command line built from the words, with a program name put in front as in
// main. The strings live only until this returns, so the parser must copy whatever it keeps in the
// options.
capture::Parsed Parse(std::vector<std::string> words, capture::Options* options,
                      std::string* error) {
  words.insert(words.begin(), "emberbox-capture");
  std::vector<char*> argv;
  // The pointers are taken by reference and only after the insert above: growing the vector or
  // copying a word could move its characters and leave argv pointing at nothing.
  for (std::string& word : words) argv.push_back(word.data());
  return capture::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(Options, DefaultsAreTheDialogsAndEveryValueIsRead) {
  capture::Options o;
  std::string error;
  ASSERT_EQ(Parse({"out"}, &o, &error), capture::Parsed::kRun);
  EXPECT_EQ(o.outDir, "out");
  // Without an option the length stays 0 and the parse still succeeds, so the one-frame minimum
  // that refuses an explicit 0.001 must not be applied to this default.
  EXPECT_EQ(o.seconds, 0);
  EXPECT_EQ(o.fps, 60);
  EXPECT_EQ(o.width, 0);
  EXPECT_EQ(o.rate, 44100);
  EXPECT_EQ(o.format, 3);
  EXPECT_EQ(o.bufferMs, 200);

  // The directory stands between options on purpose: a word that is neither an option nor an
  // option's value is OUTDIR wherever it comes.
  ASSERT_EQ(Parse({"--seconds", "2.5", "--fps", "30", "--size", "320x200", "dir", "--rate",
                   "22050", "--format", "0", "--buffer-ms", "1000"},
                  &o, &error),
            capture::Parsed::kRun);
  EXPECT_EQ(o.outDir, "dir");
  // Exact comparison is fine here because 2.5, like the 0.5 below, has an exact binary value.
  EXPECT_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.fps, 30);
  EXPECT_EQ(o.width, 320);
  EXPECT_EQ(o.height, 200);
  EXPECT_EQ(o.rate, 22050);
  EXPECT_EQ(o.format, 0);
  EXPECT_EQ(o.bufferMs, 1000);

  EXPECT_FALSE(o.stretch || o.videoOnly || o.verbose || o.force);
  ASSERT_EQ(Parse({"out", "--stretch", "--video-only", "--verbose", "--force"}, &o, &error),
            capture::Parsed::kRun);
  EXPECT_TRUE(o.stretch && o.videoOnly && o.verbose && o.force);
  // Exactly one frame is long enough.
  EXPECT_EQ(Parse({"out", "--seconds", "0.05", "--fps", "20"}, &o, &error), capture::Parsed::kRun);

  // "--name=value" is the same option as "--name value".
  ASSERT_EQ(Parse({"--seconds=.5", "dir", "--size=64x48", "--force"}, &o, &error),
            capture::Parsed::kRun);
  EXPECT_EQ(o.seconds, 0.5);
  EXPECT_EQ(o.width, 64);
  EXPECT_TRUE(o.force);

  EXPECT_EQ(Parse({"out", "--help"}, &o, &error), capture::Parsed::kHelp);
}

// Each reason is only the start of the expected message. The last two rows meet the one-frame
// limit from below: 0.0499 s at 20 fps is 0.998 of a frame and is refused, while the test above
// accepts 0.05 s, which is exactly one.
TEST(Options, RefusalsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> words;
    const char* reason;
  };
  for (const Case& c : {
           Case{{}, "no OUTDIR given"},
           Case{{"a", "b"}, "only one OUTDIR, not also b"},
           Case{{"out", "--fps"}, "--fps needs a value"},
           Case{{"out", "--speed", "2"}, "unknown option --speed"},
           Case{{"out", "--fps", "0"}, "--fps 0: expected 1..240"},
           Case{{"out", "--fps", "30.5"}, "--fps 30.5: expected 1..240"},
           Case{{"out", "--seconds", "-1"}, "--seconds -1: expected"},
           Case{{"out", "--seconds", "601"}, "--seconds 601: expected"},
           // Only decimal digits are a number: strtod would read each of these.
           Case{{"out", "--seconds", "0x10"}, "--seconds 0x10: expected"},
           Case{{"out", "--seconds", " 1"}, "--seconds  1: expected"},
           Case{{"out", "--seconds", "1e1"}, "--seconds 1e1: expected"},
           Case{{"out", "--seconds", "inf"}, "--seconds inf: expected"},
           Case{{"out", "--fps", " 30"}, "--fps  30: expected 1..240"},
           Case{{"out", "--seconds=x"}, "--seconds x: expected"},
           Case{{"out", "--speed=2"}, "unknown option --speed"},
           Case{{"out", "--force=yes"}, "--force takes no value"},
           Case{{"out", "--size", "640"}, "--size 640: expected WxH"},
           Case{{"out", "--size", "640x0"}, "--size 640x0: expected WxH"},
           Case{{"out", "--size", "x480"}, "--size x480: expected WxH"},
           Case{{"out", "--rate", "1000"}, "--rate 1000: expected 1024..100000"},
           Case{{"out", "--format", "4"}, "--format 4: expected 0..3"},
           Case{{"out", "--buffer-ms", "100"}, "--buffer-ms 100: expected 200..10000"},
           Case{{"out", "--seconds", "0.001"}, "--seconds 0.001: shorter than one frame at 60"},
           Case{{"out", "--fps", "20", "--seconds", "0.0499"}, "--seconds 0.0499: shorter than"},
       }) {
    // Fresh options for each row, so that no value from an earlier command line can decide a later
    // one.
    capture::Options o;
    std::string error;
    EXPECT_EQ(Parse(c.words, &o, &error), capture::Parsed::kError) << c.reason;
    // Searching backwards from position 0 can match only at position 0, which makes this a "starts
    // with" test.
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
  }
}

// Reads the samples of a WAV file whose header is the plain 44 bytes, low byte first: FF FF
// becomes 0xFFFF and, through the cast, -1. A missing file or one with no samples gives an empty
// vector, which the caller's size check catches.
std::vector<int16_t> WavValues16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> values;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    values.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return values;
}

// A note with the mixer's feedback on, cut after one row: from then on only the echo sounds,
// and each sound frame is half the one a buffer length before it. The show's 200 ms buffer at
// 44100 Hz, 16-bit stereo, is 35280 bytes: 8820 frames.
TEST(SoundTrack, TheEchoRepeatsWhatWasMixedOneShowBufferEarlier) {
  itwriter::Module song = itwriter::TinyModule();
  song.patterns[0] = itwriter::Pattern(64)
                         .Set(0, 0, {.note = 60, .instrument = 1,
                                     .command = itwriter::Command('S'), .parameter = 0x07})
                         .Set(1, 0, {.note = itwriter::kNoteCut});
  const std::vector<uint8_t> image = itwriter::WriteModule(song);
  KSS_MixerPreInit(300, 1, 2048);
  ASSERT_EQ(KSS_MixerSetup(3, 44100, 32), 1);
  KSSModule* module = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(KSS_PlayModule(module), 1);

  const std::string path = testing::TempDir() + "echo.wav";
  // The track gets the same format and rate as the mixer, and the 200 ms that fix the echo's
  // distance. Another length here would call for another kRing below.
  capture::SoundTrack track;
  std::string error;
  ASSERT_TRUE(capture::OpenSoundTrack(&track, path, 3, 44100, 200, &error)) << error;
  // 40 pictures of 735 frames are 29400 frames, over three buffer lengths, so the check sees the
  // echo of the note and echoes of that echo.
  for (int picture = 0; picture < 40; picture++) capture::MixSoundFrames(&track, 735);
  ASSERT_TRUE(capture::CloseSoundTrack(&track, &error)) << error;
  KSS_StopModule();
  KSS_MixerRelease();

  const std::vector<int16_t> values = WavValues16(path);
  ASSERT_EQ(values.size(), 2u * 40 * 735);
  // Counts are in values, two per stereo frame: kRing is 17640 and kCut 10584. The note therefore
  // ends before its first echo begins, and the values between the two must be silent.
  constexpr size_t kRing = 2 * 8820;     // values in one buffer length
  constexpr size_t kCut = 2 * 6 * 882;   // row 1 starts after six ticks of 882 frames
  size_t echoing = 0;
  for (size_t i = kCut; i < values.size(); i++) {
    const int16_t before = i >= kRing ? values[i - kRing] : 0;
    // The shift rounds down where a division would round towards zero: -3 >> 1 is -2, but -3 / 2
    // is -1. The expected values depend on that for negative samples.
    ASSERT_EQ(values[i], before >> 1) << "value " << i;
    if (values[i] != 0) echoing++;
  }
  // Without this count a wholly silent track would pass, since 0 is also half of 0.
  EXPECT_GT(echoing, 1000u);  // the note itself came back
  std::filesystem::remove(path);
}

}  // namespace
