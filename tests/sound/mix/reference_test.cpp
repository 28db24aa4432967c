// Against an independent player (openmpt123, skipped when it is not installed): the writer's
// probe modules and the show's music last as long, start their rows on the same frames, and,
// where our commands and the reference's agree, follow the same loudness envelope.
#include <algorithm>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/song/song.h"
#include "tools/kss-compare/compare.h"
#include "tools/kss-render/wav_render.h"

namespace {

TEST(Reference, ProbeModulesMatchInLengthRowsAndLoudness) {
  if (!ksscompare::OpenmptAvailable()) GTEST_SKIP() << "openmpt123 is not installed";
  // The pan probe follows our square-root pan law and the notes probe our key-off fade, which
  // differ from the reference's; their envelopes are compared in kss-compare's report only.
  const std::vector<const char*> sameLoudness = {"volume", "pitch", "timing"};
  for (const ksscompare::ProbeModule& probe : ksscompare::ProbeModules()) {
    const ksscompare::Figures f =
        ksscompare::Compare(probe.name, itwriter::WriteModule(probe.module), &probe.module);
    EXPECT_EQ(f.ourFrames, f.referenceFrames) << probe.name;
    EXPECT_GT(f.rowStarts, 0) << probe.name;
    EXPECT_EQ(f.rowStartsDiffering, 0) << probe.name;
    for (const char* name : sameLoudness) {
      if (probe.name == name) {
        EXPECT_GE(f.correlation, 0.95) << probe.name;
      }
    }
  }
}

TEST(Reference, ShowMusicMatchesInLengthAndRows) {
  if (!ksscompare::OpenmptAvailable()) GTEST_SKIP() << "openmpt123 is not installed";
  itwriter::Module music;
  ASSERT_TRUE(ksscompare::ShowMusic(&music));
  const ksscompare::Figures f = ksscompare::Compare("music", itwriter::WriteModule(music), &music);
  EXPECT_EQ(f.ourFrames, f.referenceFrames);
  EXPECT_EQ(f.rowStarts, 512);
  EXPECT_EQ(f.rowStartsDiffering, 0);
}

// A louder, rising left side over a quieter, steady right one, for `frames` frames.
ksscompare::Rendering TwoSidedRendering(int64_t frames) {
  ksscompare::Rendering rendering;
  rendering.ok = true;
  for (int64_t i = 0; i < frames; ++i) {
    rendering.frames.push_back(static_cast<int16_t>((i % 64) * (i / 441)));
    rendering.frames.push_back(static_cast<int16_t>(i % 2 ? 300 : -300));
  }
  return rendering;
}

TEST(Compare, EnvelopesOfRenderingsOfDifferentLengthsMeetSideBySide) {
  const ksscompare::Rendering shorter = TwoSidedRendering(441 * 40);
  ksscompare::Rendering longer = shorter;
  longer.frames.resize(shorter.frames.size() * 3 / 2, 0);  // a tail of silence
  const int64_t common = shorter.frameCount();
  EXPECT_NEAR(ksscompare::Correlation(ksscompare::RmsEnvelope(shorter, common),
                                      ksscompare::RmsEnvelope(longer, common)),
              1.0, 1e-9);
}

TEST(Render, FeedbackModeInAPlainBufferHearsOnlySilence) {
  // A silent song that switches feedback on: without a driver's buffer there is nothing earlier
  // to hear, so every byte stays silent, in the 8-bit formats (silence 128) too.
  itwriter::Module module = songtest::OnePattern();
  module.patterns[0].Set(0, 0, songtest::Effect('S', 0x07));
  const std::vector<uint8_t> image = itwriter::WriteModule(module);
  for (int32_t format = 0; format < 4; ++format) {
    std::vector<uint8_t> bytes;
    kssrender::Result result;
    const kssrender::Options options = {.format = format, .seconds = 0.5};
    ASSERT_EQ(kssrender::Render(image, options, [&bytes](const uint8_t* data, size_t count) {
      bytes.insert(bytes.end(), data, data + count);
    }, &result), 1);
    const uint8_t silence = (format & 1) ? 0 : 128;
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), silence),
              static_cast<std::ptrdiff_t>(bytes.size())) << "format " << format;
  }
}

TEST(Render, SameInputGivesTheSameBytesAndStopsAtTheSongEnd) {
  itwriter::Module music;
  ASSERT_TRUE(ksscompare::ShowMusic(&music));
  const std::vector<uint8_t> image = itwriter::WriteModule(music);
  std::vector<uint8_t> first, second;
  kssrender::Result a, b;
  const auto collect = [](std::vector<uint8_t>* to) {
    return [to](const uint8_t* bytes, size_t count) {
      to->insert(to->end(), bytes, bytes + count);
    };
  };
  ASSERT_EQ(kssrender::Render(image, {}, collect(&first), &a), 1);
  ASSERT_EQ(kssrender::Render(image, {}, collect(&second), &b), 1);
  EXPECT_TRUE(a.reachedEnd);
  EXPECT_EQ(a.frames, 2257920);  // 512 rows of 4410 frames
  EXPECT_EQ(first, second);
}

}  // namespace
