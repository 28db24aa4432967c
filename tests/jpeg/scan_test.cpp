// Inside the scan: progress dots, restart intervals, block boundaries and the MCU layout.
#include <gtest/gtest.h>

#include "tests/support/jpeg/support.h"
#include "tests/support/jpeg/tiny_jpeg.h"

namespace {

using tiny::Bytes;

// Rows are packed with three bytes per pixel, red first, and the coordinates aren't checked.
int RedAt(const RgbImage& image, int x, int y) {
  return image.pixels[(y * image.width + x) * 3];
}

struct DotCase {
  int mcus;
  int dots;
};

class JpegProgressDots : public testing::TestWithParam<DotCase> {};

TEST_P(JpegProgressDots, AreOnePerFortiethOfTheScan) {
  tiny::Frame frame;
  // An MCU here is 8 pixels wide, so the width alone sets the number of MCUs, all in one row.
  frame.width = GetParam().mcus * 8;
  const Decoded decoded = Decode(tiny::FlatImage(frame, 10, 20, 30));
  ASSERT_EQ(decoded.status, 1) << decoded.Narration();
  const std::string narration = decoded.Narration();
  // The line breaks on both sides pin the exact count, as one dot too many or too few breaks the
  // match.
  EXPECT_NE(narration.find("\nDecoding MCU " +
                           std::string(static_cast<size_t>(GetParam().dots), '.') + "\n\n"),
            std::string::npos)
      << narration;
}

// The counts fit one dot per mcus / 40 MCUs in integer division: 39 gives a step of 0 and no dots,
// 79 a step of 1 and 79 dots, 80 a step of 2 and 40 dots, 172 a step of 4 and 43 dots.
INSTANTIATE_TEST_SUITE_P(Scans, JpegProgressDots,
                         testing::Values(DotCase{1, 0}, DotCase{39, 0}, DotCase{40, 40},
                                         DotCase{79, 79}, DotCase{80, 40}, DotCase{172, 43}),
                         [](const testing::TestParamInfo<DotCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique within the suite.
                           return std::to_string(info.param.mcus) + "Mcus";
                         });

struct RestartCase {
  const char* name;
  int mcus;
  int interval;
};

class JpegRestartInterval : public testing::TestWithParam<RestartCase> {};

// The writer restarts its predictors after every marker, so a decoder that kept its predictor
// or the padding bits before a marker would not get the flat value back.
TEST_P(JpegRestartInterval, ReadsTheMarkersDueAndResetsThePredictors) {
  tiny::Frame frame;
  frame.width = GetParam().mcus * 8;
  const Decoded decoded = Decode(tiny::FlatImage(frame, 201, 128, 128, GetParam().interval));
  ASSERT_EQ(decoded.status, 1) << decoded.Narration();
  // Row 5 crosses all the MCUs, so a predictor carried over a marker shows up at the first column
  // after it.
  for (int x = 0; x < frame.width; x++)
    ASSERT_EQ(RedAt(*decoded.image, x, 5), 201) << "column " << x;
}

// Ten MCUs at interval 1 have nine gaps, one more than the eight marker numbers, so RST0 comes
// round again. Eight at interval 3 leave a short last group of two.
INSTANTIATE_TEST_SUITE_P(Scans, JpegRestartInterval,
                         testing::Values(RestartCase{"EveryMcuWrappingAfterRst7", 10, 1},
                                         RestartCase{"EveryThirdMcu", 8, 3},
                                         RestartCase{"EqualToTheMcuCount", 4, 4},
                                         RestartCase{"LargerThanTheMcuCount", 4, 9}),
                         [](const testing::TestParamInfo<RestartCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(JpegBlock, EndingAtCoefficient63NeedsNoEndOfBlock) {
  tiny::EntropyWriter writer;
  // After the DC value at 0, these codes fill coefficients 1 to 15, 16 to 31, 32 to 47 and 48 to
  // 63. A decoder that still looked for an end of block would eat into the bits of the next block.
  writer.Block(0, tiny::DcForSample(128),
               {tiny::VALUE_AFTER_14, tiny::ZERO_RUN_16, tiny::ZERO_RUN_16, tiny::VALUE_AFTER_15});
  writer.Block(1, tiny::DcForSample(128));
  writer.Block(2, tiny::DcForSample(128));
  const Bytes file =
      tiny::Join({tiny::Soi(), tiny::App0(), tiny::Dqt(0, 1), tiny::Sof0({}), tiny::DcTable(0),
                  tiny::AcTable(0), tiny::Sos(), writer.Finish(), tiny::Eoi()});
  const Decoded decoded = Decode(file);
  EXPECT_EQ(decoded.status, 1) << decoded.Narration();
}

// Y at 2 x 2 gives MCUs of 16 x 16 made of four blocks, left to right then top to bottom; an
// image 20 wide and 12 high uses only its own part of the two MCUs.
TEST(JpegMcuLayout, PlacesEachBlockOfTheMcuAndCutsThePadding) {
  tiny::Frame frame;
  frame.width = 20;
  frame.height = 12;
  frame.h[0] = 2;
  frame.v[0] = 2;
  // Indexed by MCU, then block. The eight levels are all different, so a misplaced block can't
  // pass for another.
  const int luma[2][4] = {{16, 48, 80, 112}, {144, 176, 208, 240}};
  tiny::EntropyWriter writer;
  for (int m = 0; m < 2; m++) {
    for (int block = 0; block < 4; block++) writer.Block(0, tiny::DcForSample(luma[m][block]));
    writer.Block(1, tiny::DcForSample(128));
    writer.Block(2, tiny::DcForSample(128));
  }
  const Bytes file =
      tiny::Join({tiny::Soi(), tiny::App0(), tiny::Dqt(0, 1), tiny::Sof0(frame), tiny::DcTable(0),
                  tiny::AcTable(0), tiny::Sos(), writer.Finish(), tiny::Eoi()});
  const Decoded decoded = Decode(file);
  ASSERT_EQ(decoded.status, 1) << decoded.Narration();
  ASSERT_EQ(decoded.image->width, 20);
  ASSERT_EQ(decoded.image->height, 12);
  EXPECT_NE(decoded.Narration().find("MCU: H 2, V: 1, total: 2\n"), std::string::npos);
  for (int y = 0; y < 12; y++) {
    for (int x = 0; x < 20; x++) {
      // Pixel (18, 9) lies in MCU 1, block 1 * 2 + 2 / 8 = 2, so 208 is expected. Blocks 1 and 3
      // of that MCU start at column 24 and are cut off whole.
      const int expected = luma[x / 16][(y / 8) * 2 + (x % 16) / 8];
      const uint8_t* pixel = &decoded.image->pixels[(y * 20 + x) * 3];
      ASSERT_EQ(pixel[0], expected) << x << "," << y;
      ASSERT_EQ(pixel[1], expected) << x << "," << y;
      ASSERT_EQ(pixel[2], expected) << x << "," << y;
    }
  }
}

}  // namespace
