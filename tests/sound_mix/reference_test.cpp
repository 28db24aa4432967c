// Against an independent player (openmpt123, skipped when it is not installed): the writer's
// probe modules and the show's music last as long, start their rows on the same frames, and,
// where our commands and the reference's agree, follow the same loudness envelope.
#include <vector>

#include "gtest/gtest.h"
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
