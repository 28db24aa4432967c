// The program's own font strip: its narration line by line (its Huffman tables are made for
// it, so they are shorter than the standard ones), and its picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/jpeg/support.h"

namespace {

const int kCells = 86;
const int kCellWidth = 16;
const int kCursorCell = 84;  // the line break's cell holds the cursor block
const int kBlankCell = 85;   // the space

Decoded DecodeFontStrip() {
  return Decode(ReadFileBytes(FONT_STRIP));
}

TEST(JpegFontStrip, NarrationLineByLine) {
  const Decoded decoded = DecodeFontStrip();
  const std::vector<std::string> expected = {
      "Found APP0 marker of length 16",
      "Verified JFIF format",
      "JFIF version: 1.01",
      "",
      "Found Quantisation tables of length 67",
      "Found quantisation table 0",
      "",
      "Found Quantisation tables of length 67",
      "Found quantisation table 1",
      "",
      "Found start of baseline DCT frame of length 17",
      "Image dimensions: 1376x32",
      "Y  - id: 1, H: 2, V: 2, qt: 0",
      "Cb - id: 2, H: 1, V: 1, qt: 1",
      "Cr - id: 3, H: 1, V: 1, qt: 1",
      "",
      "Found Huffman tables of length 27",
      "Found DC Huffman table 0",
      "",
      "Found Huffman tables of length 74",
      "Found AC Huffman table 0",
      "",
      "Found Huffman tables of length 29",
      "Found DC Huffman table 1",
      "",
      "Found Huffman tables of length 66",
      "Found AC Huffman table 1",
      "",
      "Found restart interval marker, set to 86",
      "",
      "Found start of scan of length 12",
      "Y  - DC: 0 AC: 0 ",
      "Cb - DC: 1 AC: 1 ",
      "Cr - DC: 1 AC: 1 ",
      "MCU: H 86, V: 2, total: 172",
      "",
      "Decoding MCU " + std::string(43, '.'),
      "",
      "",
  };
  EXPECT_EQ(Lines(decoded.Narration()), expected);
  EXPECT_EQ(decoded.status, 1);
}

// With 172 MCUs and an interval of 86 the decoder reads a marker after MCU 85 and none after
// the last: one more attempt would meet EOI and fail.
TEST(JpegFontStrip, HoldsOneRestartMarkerRst0) {
  const std::vector<uint8_t> file = ReadFileBytes(FONT_STRIP);
  std::vector<uint8_t> restarts;
  for (size_t i = 0; i + 1 < file.size(); i++) {
    if (file[i] == 0xFF && (file[i + 1] & 0xF8) == 0xD0) restarts.push_back(file[i + 1]);
  }
  EXPECT_EQ(restarts, std::vector<uint8_t>{0xD0});
  EXPECT_EQ(DecodeFontStrip().status, 1);
}

bool IsBlack(const uint8_t* pixel) {
  return pixel[0] < 64 && pixel[1] < 64 && pixel[2] < 64;
}

// Full red and green; blue may ring a little near the glyph edges but stays below both.
bool IsYellow(const uint8_t* pixel) {
  return pixel[0] >= 192 && pixel[1] >= 192 && pixel[2] < std::min(pixel[0], pixel[1]);
}

TEST(JpegFontStrip, IsYellowGlyphsOnBlack) {
  const Decoded decoded = DecodeFontStrip();
  ASSERT_EQ(decoded.status, 1);
  const RgbImage& image = *decoded.image;
  ASSERT_EQ(image.width, kCells * kCellWidth);
  ASSERT_EQ(image.height, 32);
  int yellowPerCell[kCells] = {};
  for (int y = 0; y < image.height; y++) {
    for (int x = 0; x < image.width; x++) {
      const uint8_t* pixel = &image.pixels[(y * image.width + x) * 3];
      ASSERT_TRUE(IsBlack(pixel) || IsYellow(pixel))
          << "pixel " << x << "," << y << " is " << +pixel[0] << " " << +pixel[1] << " "
          << +pixel[2];
      if (IsYellow(pixel)) yellowPerCell[x / kCellWidth]++;
    }
  }
  for (int cell = 0; cell < kCursorCell; cell++) {
    EXPECT_GT(yellowPerCell[cell], 4) << "glyph " << cell << " has no ink";
    EXPECT_LT(yellowPerCell[cell], kCellWidth * 32 / 2) << "glyph " << cell << " is mostly ink";
  }
  EXPECT_EQ(yellowPerCell[kCursorCell], kCellWidth * 32);
  EXPECT_EQ(yellowPerCell[kBlankCell], 0);
}

}  // namespace
