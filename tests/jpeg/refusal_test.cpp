// Files the decoder must refuse: each ends its narration with the exact chain of texts,
// innermost first, and leaves the error category behind.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/jpeg/support.h"
#include "tests/support/jpeg/tiny_jpeg.h"

namespace {

using tiny::Bytes;

// The file is a function, so its bytes are built when the case runs and not when the table is set
// up. The texts are matched against the end of the narration, so a case may list as few of them as
// it needs to pin the failure.
struct Refusal {
  const char* name;
  std::function<Bytes()> file;
  std::vector<std::string> lastTexts;
  int32_t category;
};

// Without this operator GoogleTest would print a failing case as raw bytes.
std::ostream& operator<<(std::ostream& out, const Refusal& refusal) {
  return out << refusal.name;
}

// Everything up to and including the frame header, with the given frame.
Bytes UpToFrame(const tiny::Frame& frame = {}) {
  // The frame header must stay last, because two cases below patch it by counting back from the
  // end of the file.
  return tiny::Join({tiny::Soi(), tiny::App0(), tiny::Dqt(0, 1), tiny::Sof0(frame)});
}

// Only table 0 of each class is defined here. Cases that need an undefined table rely on that and
// select another id.
Bytes UpToScan(const tiny::Frame& frame = {}) {
  return tiny::Join({UpToFrame(frame), tiny::DcTable(0), tiny::AcTable(0)});
}

// One 8 x 8 image whose single MCU holds three blocks; the Y block gets the AC symbols given.
Bytes WithYBlock(const std::vector<uint8_t>& acSymbols) {
  tiny::EntropyWriter writer;
  // The blocks follow the order of the scan: Y, Cb, Cr. The last two are complete, so a refusal
  // can come only from the symbols given for Y.
  writer.Block(0, 0, acSymbols);
  writer.Block(1, 0);
  writer.Block(2, 0);
  return tiny::Join({UpToScan(), tiny::Sos(), writer.Finish(), tiny::Eoi()});
}

// Lets a case write a scan that is deliberately wrong or too short; the headers before it and the
// EOI after it stay valid.
Bytes WithEntropyData(const std::function<void(tiny::EntropyWriter&)>& write) {
  tiny::EntropyWriter writer;
  write(writer);
  return tiny::Join({UpToScan(), tiny::Sos(), writer.Finish(), tiny::Eoi()});
}

// Each caller adds its own text as a failure travels up, so the three chains here are tails of one
// another. A case picks the one for the depth at which it fails. They must stay above kRefusals,
// whose initialisers copy them: objects in one file are initialised in order of definition.
const std::vector<std::string> kFrameFailed = {"Error - decode frame failed\n",
                                               "Error decoding file\n"};
const std::vector<std::string> kScanFailed = {
    "Error - decode scan failed\n", "Error - decode frame failed\n", "Error decoding file\n"};
const std::vector<std::string> kBlockFailed = {
    "Error - decode DCT coefficients failed\n", "Error - decoding MCU failed\n",
    "Error - decode scan failed\n", "Error - decode frame failed\n", "Error decoding file\n"};

// The first list is taken by value, so it can be extended and returned without touching the shared
// chains.
std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// No codes of any length from 1 to 16. A segment with these counts has a length of 2 + 1 + 16 =
// 19.
const uint8_t kNoCounts[16] = {};

const Refusal kRefusals[] = {
    {"FillByteBeforeSoi",
     [] {
       // The extra 0xFF is followed by the 0xFF of SOI, which is then read as the marker's type.
       return tiny::Join({{0xFF}, tiny::FlatImage({}, 0, 0, 0)});
     },
     {"Error - expecting SOI marker, instead found 0xFF\n", "Error decoding file\n"},
     3},
    {"NoMarkerAtTheStart",
     [] {
       return Bytes{0x00, 0xD8};
     },
     {"Error - expected byte 0xFF, found 0x00\n", "Error - a marker was expected, but not found\n",
      "Error decoding file\n"},
     3},
    {"App1BeforeApp0",
     [] {
       return tiny::Join(
           {tiny::Soi(), tiny::Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0}), tiny::App0()});
     },
     {"Error - expecting APP0 marker, instead found 0xE1\n", "Error decoding file\n"},
     3},
    {"App0ThatIsNotJfif",
     [] {
       return tiny::Join(
           {tiny::Soi(), tiny::Segment(0xE0, {'J', 'F', 'X', 'X', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0})});
     },
     {"Found APP0 marker of length 16\n", "Error - not a JFIF file\n",
      "Error - first APP0 marker is invalid\n", "Error decoding file\n"},
     3},
    {"App0WithoutTheZeroAfterJfif",
     [] {
       return tiny::Join({tiny::Soi(), tiny::Segment(0xE0, {'J', 'F', 'I', 'F', '!', 1, 2, 0, 0, 1,
                                                            0, 1, 0, 0})});
     },
     {"Error - not a JFIF file\n", "Error - first APP0 marker is invalid\n",
      "Error decoding file\n"},
     3},
    {"SegmentLongerThanTheFile",
     [] {
       // The length 0x1000 claims 4096 bytes but two follow. Skipping them raises no error by
       // itself; the failure comes when the next marker is read.
       return tiny::Join({tiny::Soi(), tiny::App0(), {0xFF, 0xFE, 0x10, 0x00, 'h', 'i'}});
     },
     {"Found unrecognised marker (0xFE) of length 4096. Skipping\n\n",
      "Error - JPEG decoder has gone past end of file\n",
      "Error - expected byte 0xFF, found 0x00\n", "Error - a marker was expected, but not found\n",
      "Error decoding file\n"},
     3},
    {"QuantisationTableId5",
     [] {
       return tiny::Join({tiny::Soi(), tiny::App0(), tiny::Dqt(5, 1)});
     },
     {"Error - quantisation table id must be in range 0 to 3, found 5\n",
      "Error - reading quantisation tables failed\n", "Error decoding file\n"},
     3},
    {"QuantisationSegmentCutByTheEnd",
     [] {
       // A length of 67 is 2 + 1 + 64, but three table entries follow. One past-end text is
       // expected, so reading must stop at the first missing byte.
       return tiny::Join({tiny::Soi(), tiny::App0(), {0xFF, 0xDB, 0, 67, 0x00, 1, 2, 3}});
     },
     {"Found quantisation table 0\n", "Error - JPEG decoder has gone past end of file\n",
      "Error - quantisation table segment runs past the end of the file\n",
      "Error - reading quantisation tables failed\n", "Error decoding file\n"},
     3},
    {"QuantisationSegmentEndingWithTheFile",
     [] {
       // The table is complete here, yet the chain is the same: a segment that ends exactly with
       // the file is refused as a segment, before any search for the next marker.
       return tiny::Join({tiny::Soi(), tiny::App0(), tiny::Dqt(0, 1)});
     },
     {"Found quantisation table 0\n", "Error - JPEG decoder has gone past end of file\n",
      "Error - quantisation table segment runs past the end of the file\n",
      "Error - reading quantisation tables failed\n", "Error decoding file\n"},
     3},
    {"HuffmanSegmentCutInItsCounts",
     [] {
       // The file stops after three of the 16 counts. The table line appears as two entries
       // because the list holds the texts as they were logged, not whole lines.
       return tiny::Join({tiny::Soi(), tiny::App0(), {0xFF, 0xC4, 0, 31, 0x00, 0, 1, 5}});
     },
     {"Found DC Huffman table ", "0\n", "Error - JPEG decoder has gone past end of file\n",
      "Error - Huffman table segment runs past the end of the file\n",
      "Error - reading Huffman tables failed\n", "Error decoding file\n"},
     3},
    {"HuffmanTableId4",
     [] {
       return tiny::Join({tiny::Soi(), tiny::App0(), tiny::DcTable(4)});
     },
     {"Found Huffman tables of length 32\n",
      "Error - Huffman table id must be in range 0 to 3, found 4\n",
      "Error - reading Huffman tables failed\n", "Error decoding file\n"},
     3},
    {"HuffmanTableClass2AfterTheFrameHeader",
     [] {
       // The byte 0x21 holds class 2 in its high half and id 1 in its low half. Because the
       // segment follows the frame header, the frame's failure text joins the chain, unlike in the
       // case before.
       return tiny::Join({UpToFrame(), tiny::Dht(0x21, kNoCounts, {})});
     },
     Then({"Found Huffman tables of length 19\n",
           "Error - table class can only have a value of 0 or 1, found 2\n",
           "Error - reading Huffman tables failed\n"},
          kFrameFailed),
     3},
    {"Precision12",
     [] {
       Bytes file = UpToFrame();
       // The header ends with 1 byte of precision, 2 of height, 2 of width, 1 of count and 3 x 3
       // for the components. That makes 15, so this index is the precision.
       file[file.size() - 15] = 12;
       return file;
     },
     Then({"Found start of baseline DCT frame of length 17\n",
           "Error - 8 bit precision allowed only, found 12\n"},
          kFrameFailed),
     4},
    {"CbWithId5",
     [] {
       Bytes file = UpToFrame();
       // The last nine bytes are three per component, so Cb's begin six from the end, with its id
       // first.
       file[file.size() - 6] = 5;
       return file;
     },
     Then({"Image dimensions: 8x8\n",
           "Error - the second component (Cb) should have an id of 2, found 5\n"},
          kFrameFailed),
     3},
    {"EndOfImageBeforeAnyScan",
     [] {
       return tiny::Join({UpToScan(), tiny::Eoi()});
     },
     Then({"Error - end of image reached before any scan\n"}, kFrameFailed), 3},
    {"ScanOfOneComponent",
     [] {
       // One component makes a payload of 6 bytes: count, id, tables and the three closing bytes.
       // With the length field that is the 8 in the text.
       return tiny::Join({UpToScan(), tiny::Segment(0xDA, {1, 1, 0, 0, 63, 0})});
     },
     Then({"Found start of scan of length 8\n",
           "Error - expected 3 components in the scan, found 1\n"},
          kScanFailed),
     4},
    {"ScanWithUndefinedDcTable",
     [] {
       // Cb asks for DC table 1, which no segment defines. The scan header is refused before any
       // entropy data is needed, so the file can end there.
       const int dc[3] = {0, 1, 0};
       return tiny::Join({UpToScan(), tiny::Sos(dc)});
     },
     Then({"Y  - DC: 0 ", "AC: 0 \n", "Error - DC Huffman table 1 has not been defined\n"},
          kScanFailed),
     3},
    {"ScanWithAcTableIdAbove3",
     [] {
       // The id is a 4-bit field and can hold 9, though ids end at 3. It gets the same text as a
       // table that was not defined.
       const int ac[3] = {0, 0, 9};
       return tiny::Join({UpToScan(), tiny::Sos(nullptr, ac)});
     },
     Then({"Cr - DC: 0 ", "Error - AC Huffman table 9 has not been defined\n"}, kScanFailed), 3},
    {"ScanWithUndefinedQuantisationTable",
     [] {
       tiny::Frame frame;
       // The frame header is accepted with this id, because tables may still follow it. The
       // missing table is noticed when the scan header names Cr.
       frame.tq[2] = 2;
       return tiny::Join({UpToScan(frame), tiny::Sos()});
     },
     Then({"Cr - DC: 0 ", "AC: 0 \n", "Error - quantisation table 2 has not been defined\n"},
          kScanFailed),
     3},
    {"ScanEndingAt62",
     [] {
       Bytes file = tiny::Join({UpToScan(), tiny::Sos()});
       // The scan header closes with 0, 63, 0, so the second byte from the end is the 63.
       file[file.size() - 2] = 62;
       return file;
     },
     Then({"Error - last 3 bytes of scan header have invalid values\n"}, kScanFailed), 3},
    {"SamplingFactor0",
     [] {
       tiny::Frame frame;
       // The factor is checked when the scan begins, not in the frame header, hence the scan's
       // chain. The text counts components from 1, so index 1 is component 2.
       frame.h[1] = 0;
       return tiny::FlatImage(frame, 0, 0, 0);
     },
     Then({"Error - sampling factors must be 1 to 4, found H 0, V 1 for component 2\n"},
          kScanFailed),
     3},
    {"SamplingFactor5",
     [] {
       tiny::Frame frame;
       frame.v[0] = 5;
       return tiny::FlatImage(frame, 0, 0, 0);
     },
     Then({"Error - sampling factors must be 1 to 4, found H 1, V 5 for component 1\n"},
          kScanFailed),
     3},
    {"SamplingFactorsThatDoNotDivide",
     [] {
       tiny::Frame frame;
       // Both factors are within 1 to 4, but the largest H is 3 and 3 is not a multiple of 2.
       frame.h[0] = 3;
       frame.h[1] = 2;
       return tiny::FlatImage(frame, 0, 0, 0);
     },
     Then({"Error - sampling factors H 2, V 1 of component 2 do not divide the largest\n"},
          kScanFailed),
     4},
    {"ZeroRunTo64",
     [] {
       // AC positions start at 1. Fourteen zeros and a value fill 1 to 15, and three runs of 16
       // move the position from 16 to 32, 48 and 64, one past the last index.
       return WithYBlock(
           {tiny::VALUE_AFTER_14, tiny::ZERO_RUN_16, tiny::ZERO_RUN_16, tiny::ZERO_RUN_16});
     },
     Then({"Error - coefficient run goes past the end of the block\n"}, kBlockFailed), 3},
    {"RunBeforeAValueTo64",
     [] {
       // Three runs move the position from 1 to 49. Fifteen more zeros fill 49 to 63, so the value
       // would land on 64, outside the block.
       return WithYBlock(
           {tiny::ZERO_RUN_16, tiny::ZERO_RUN_16, tiny::ZERO_RUN_16, tiny::VALUE_AFTER_15});
     },
     Then({"Error - coefficient run goes past the end of the block\n"}, kBlockFailed), 3},
    {"NoCodeWithin16Bits",
     [] { return WithEntropyData([](tiny::EntropyWriter& w) { w.Bits(0xFFFF, 16); }); },
     Then({"Error - no Huffman code matches the next 16 bits\n", "Error - Huffman decode failed\n"},
          kBlockFailed),
     3},
    {"DcCategoryOf17",
     [] {
       // The table does have a code for this category, so the Huffman decoding succeeds and the
       // range check has to catch it.
       return WithEntropyData(
           [](tiny::EntropyWriter& w) { w.DcCategory(tiny::kImpossibleDcCategory); });
     },
     Then({"Error - DC difference category 17 is out of range\n"}, kBlockFailed), 3},
    {"ScanUsingATableWithNoCodes",
     [] {
       const int ac[3] = {0, 1, 0};
       tiny::EntropyWriter writer;
       writer.Block(0, 0);
       writer.DcCategory(0);  // Cb, whose AC table 1 has no codes for the 16 bits that follow
       writer.Bits(0, 16);
       // The byte 0x11 defines AC table 1, though with no codes. The scan header therefore passes,
       // and the failure comes only when Cb's first AC code is looked up.
       return tiny::Join({UpToScan(), tiny::Dht(0x11, kNoCounts, {}), tiny::Sos(nullptr, ac),
                          writer.Finish(), tiny::Eoi()});
     },
     Then({"Error - no Huffman code matches the next 16 bits\n", "Error - Huffman decode failed\n"},
          kBlockFailed),
     3},
    {"MarkerWhereBitsAreNeeded",
     // Category 0, then the padding 1111 is no AC code yet and the next byte is EOI.
     [] { return WithEntropyData([](tiny::EntropyWriter& w) { w.DcCategory(0); }); },
     Then({"Error - get bit expected a stuffed byte of 0, found 0xD9\n", "Error - get bit failed\n",
           "Error - Huffman decode failed\n"},
          kBlockFailed),
     3},
    {"RestartMarkerOutOfOrder",
     [] {
       tiny::Frame frame;
       // Two MCUs of 8 pixels each, so that with an interval of 1 a restart marker is due between
       // them.
       frame.width = 16;
       tiny::EntropyWriter writer;
       for (int c = 0; c < 3; c++) writer.Block(c, 0);
       // The numbering starts at RST0, so RST1 is wrong for the first restart.
       writer.Restart(1);
       for (int c = 0; c < 3; c++) writer.Block(c, 0);
       return tiny::Join(
           {UpToScan(frame), tiny::Dri(1), tiny::Sos(), writer.Finish(), tiny::Eoi()});
     },
     Then({"Error - expected restart marker RST0, found RST1\n"}, kScanFailed), 3},
    {"OtherMarkerWhereARestartIsDue",
     [] {
       tiny::Frame frame;
       frame.width = 16;
       tiny::EntropyWriter writer;
       // Only the first of the two MCUs is written, so EOI stands where RST0 is due.
       for (int c = 0; c < 3; c++) writer.Block(c, 0);
       return tiny::Join(
           {UpToScan(frame), tiny::Dri(1), tiny::Sos(), writer.Finish(), tiny::Eoi()});
     },
     Then({"Error - expected an RSTm marker, found 0xD9\n"}, kScanFailed), 3},
};

class JpegRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(JpegRefusal, EndsWithItsChainOfTextsAndCategory) {
  const Refusal& refusal = GetParam();
  const Decoded decoded = Decode(refusal.file());
  EXPECT_EQ(decoded.status, 0);
  // A refusal must not hand back a partly decoded picture.
  EXPECT_EQ(decoded.image, nullptr);
  // The tail below is cut by iterator arithmetic, which needs at least this many texts.
  ASSERT_GE(decoded.texts.size(), refusal.lastTexts.size()) << decoded.Narration();
  const std::vector<std::string> tail(
      decoded.texts.end() - static_cast<std::ptrdiff_t>(refusal.lastTexts.size()),
      decoded.texts.end());
  EXPECT_EQ(tail, refusal.lastTexts) << decoded.Narration();
  EXPECT_EQ(decoded.lastError, refusal.category);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           return std::string(info.param.name);
                         });

TEST(JpegLogCategory, IsKeptAcrossDecodingsAndNeverCleared) {
  // The category starts at a value other than the expected 3, so the first check proves that the
  // failed decoding wrote it.
  JpegLog.lastError = 4;
  const JpegSource empty;
  JpegLog.callback = nullptr;  // texts are dropped
  // One decoder serves both calls, so this also shows that it can decode a good file after a
  // failure.
  JpegDecoder decoder;
  RgbImage* image = nullptr;
  EXPECT_EQ(DecodeJpeg(decoder, empty, image), 0);
  EXPECT_EQ(JpegLog.lastError, 3);
  // The source below holds a pointer into these bytes, so they need a name and must outlive the
  // call.
  const tiny::Bytes good = tiny::FlatImage({}, 1, 2, 3);
  EXPECT_EQ(DecodeJpeg(decoder, {good.data(), static_cast<int32_t>(good.size())}, image), 1);
  EXPECT_EQ(JpegLog.lastError, 3);
  // The caller owns the decoded image. The checks above are EXPECTs, so a failed one still lets
  // the test reach this line and the next.
  delete image;
  // The log is global, so the callback is put back for whatever runs later in the same process.
  JpegLog.callback = WriteJpegLogToStdout;
}

}  // namespace
