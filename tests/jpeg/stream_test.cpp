// The stream as a whole: its narration text by text, and the segment orders it accepts.
#include <gtest/gtest.h>

#include "tests/support/jpeg/support.h"
#include "tests/support/jpeg/tiny_jpeg.h"

namespace {

using tiny::Bytes;

// Y, Cb and Cr of pixel (x, y) after conversion are checked through red, green and blue; a
// grey with Cb = Cr = 128 has all three equal to Y.
int RedAt(const RgbImage& image, int x, int y) {
  return image.pixels[(y * image.width + x) * 3];
}

TEST(JpegNarration, TinyFileIsNarratedTextByText) {
  tiny::Frame frame;
  frame.width = 16;
  tiny::EntropyWriter writer;
  for (int c = 0; c < 3; c++) writer.Block(c, tiny::DcForSample(128));
  writer.Restart(0);
  for (int c = 0; c < 3; c++) writer.Block(c, tiny::DcForSample(128));
  const Bytes file =
      tiny::Join({tiny::Soi(), tiny::App0(), tiny::Segment(0xFE, {'h', 'i'}), tiny::Dqt(0, 1),
                  tiny::Sof0(frame), tiny::DcTable(0), tiny::AcTable(0), tiny::Dri(1), tiny::Sos(),
                  writer.Finish(), tiny::Eoi()});
  const Decoded decoded = Decode(file);
  const std::vector<std::string> expected = {
      "Found APP0 marker of length 16\n",
      "Verified JFIF format\n",
      "JFIF version: 1.01\n",
      "\n",
      "Found unrecognised marker (0xFE) of length 4. Skipping\n\n",
      "Found Quantisation tables of length 67\n",
      "Found quantisation table 0\n",
      "\n",
      "Found start of baseline DCT frame of length 17\n",
      "Image dimensions: 16x8\n",
      "Y  - id: 1, H: 1, V: 1, qt: 0\n",
      "Cb - id: 2, H: 1, V: 1, qt: 0\n",
      "Cr - id: 3, H: 1, V: 1, qt: 0\n",
      "\n",
      "Found Huffman tables of length 32\n",
      "Found DC Huffman table ",
      "0\n",
      "\n",
      "Found Huffman tables of length 24\n",
      "Found AC Huffman table ",
      "0\n",
      "\n",
      "Found restart interval marker, set to 1\n\n",
      "Found start of scan of length 12\n",
      "Y  - DC: 0 ",
      "AC: 0 \n",
      "Cb - DC: 0 ",
      "AC: 0 \n",
      "Cr - DC: 0 ",
      "AC: 0 \n",
      "MCU: H 2, V: 1, total: 2\n",
      "\nDecoding MCU ",
      "\n",
      "\n"};
  EXPECT_EQ(decoded.texts, expected);
  ASSERT_EQ(decoded.status, 1);
  EXPECT_EQ(decoded.image->width, 16);
  EXPECT_EQ(decoded.image->height, 8);
}

TEST(JpegNarration, JfifVersionMinorHasTwoDigits) {
  Bytes file = tiny::FlatImage({}, 0, 0, 0);
  file[12] = 2;  // the minor version byte of APP0
  EXPECT_EQ(Decode(file).texts.at(2), "JFIF version: 1.02\n");
}

// Tables may follow the frame header, a table defined again replaces the earlier one, and the
// length fields of table segments are narrated but the content decides where they end.
TEST(JpegStream, TablesAfterTheFrameHeaderReplaceEarlierOnes) {
  tiny::EntropyWriter writer;
  for (int c = 0; c < 3; c++) writer.Block(c, tiny::DcForSample(c == 0 ? 200 : 128));
  Bytes twoTablesWrongLength = {0xFF, 0xDB, 0x00, 0x05};
  for (int id : {0, 1}) {
    twoTablesWrongLength.push_back(static_cast<uint8_t>(id));
    twoTablesWrongLength.insert(twoTablesWrongLength.end(), 64, 1);
  }
  const Bytes file = tiny::Join({tiny::Soi(), tiny::App0(), tiny::Dqt(0, 3), tiny::Sof0({}),
                                 tiny::DcTable(0), twoTablesWrongLength, tiny::AcTable(0),
                                 tiny::Sos(), writer.Finish(), tiny::Eoi()});
  const Decoded decoded = Decode(file);
  ASSERT_EQ(decoded.status, 1) << decoded.Narration();
  EXPECT_EQ(RedAt(*decoded.image, 0, 0), 200);
  EXPECT_NE(
      decoded.Narration().find("Found Quantisation tables of length 5\nFound quantisation table 0\n"
                               "Found quantisation table 1\n\n"),
      std::string::npos);
}

TEST(JpegStream, ASecondScanReplacesTheFirst) {
  auto scan = [](int sample) {
    tiny::EntropyWriter writer;
    for (int c = 0; c < 3; c++) writer.Block(c, tiny::DcForSample(c == 0 ? sample : 128));
    return tiny::Join({tiny::Sos(), writer.Finish()});
  };
  const Bytes file =
      tiny::Join({tiny::Soi(), tiny::App0(), tiny::Dqt(0, 1), tiny::Sof0({}), tiny::DcTable(0),
                  tiny::AcTable(0), scan(50), scan(200), tiny::Eoi()});
  const Decoded decoded = Decode(file);
  ASSERT_EQ(decoded.status, 1) << decoded.Narration();
  EXPECT_EQ(RedAt(*decoded.image, 7, 7), 200);
  const std::string narration = decoded.Narration();
  EXPECT_NE(narration.find("MCU: H 1, V: 1, total: 1\n"),
            narration.rfind("MCU: H 1, V: 1, total: 1\n"));
}

// Before the frame header a stray SOI, EOI or RST is skipped like any unknown segment, and
// after it a second frame header is too.
TEST(JpegStream, StrayMarkersAreSkippedAsUnrecognised) {
  const Bytes image = tiny::FlatImage({}, 90, 128, 128);
  const size_t frameAt = 2 + 18 + 69;  // SOI, APP0, DQT
  Bytes file(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(frameAt));
  file =
      tiny::Join({file,
                  {0xFF, 0xD9, 0x00, 0x02},
                  {0xFF, 0xD3, 0x00, 0x02},
                  tiny::Sof0({}),
                  tiny::Sof0({}),
                  Bytes(image.begin() + static_cast<std::ptrdiff_t>(frameAt + 19), image.end())});
  const Decoded decoded = Decode(file);
  ASSERT_EQ(decoded.status, 1) << decoded.Narration();
  EXPECT_EQ(RedAt(*decoded.image, 3, 3), 90);
  const std::string narration = decoded.Narration();
  EXPECT_NE(narration.find("Found unrecognised marker (0xD9) of length 2. Skipping\n\n"
                           "Found unrecognised marker (0xD3) of length 2. Skipping\n\n"),
            std::string::npos);
  EXPECT_NE(narration.find("Found unrecognised marker (0xC0) of length 17. Skipping\n\n"),
            std::string::npos);
}

}  // namespace
