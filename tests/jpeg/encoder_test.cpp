// Files made at test time by real encoders (cjpeg, ImageMagick) decode within 4 levels per
// channel of the reference decoder, which rounds where ours truncates; the encoders' other
// kinds of file are refused with their texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/support/jpeg/commands.h"
#include "tests/support/jpeg/support.h"

namespace {

// cjpeg and djpeg come from libjpeg-turbo-progs, convert from ImageMagick.
const char kImageMagick[] = "/usr/bin/convert";
// The settings bring the reference close to plain arithmetic: no SIMD code, a floating-point
// transform, and -nosmooth, which repeats subsampled chroma instead of interpolating it. With
// smoothing, colours at the edges of the checks would differ for a reason other than rounding. The
// leading variable assignment needs a shell to run the command.
const char kReference[] = "JSIMD_FORCENONE=1 djpeg -dct float -nosmooth -ppm";

// Gradients, a sine pattern, hard-edged checks and noise: smooth areas, edges and saturated
// colours in every block.
Ppm TestPicture(int width, int height) {
  Ppm picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  // The seed depends on the size alone, so a case gets the same picture on each run, while 17x33
  // and 33x17 get different noise.
  uint32_t seed = static_cast<uint32_t>(width * 7919 + height);
  // The top five bits give 0 .. 31, so the noise runs from -16 to 15.
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 27) - 16;
  };
  auto clamp = [](int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  };
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      uint8_t* pixel = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
      // A ramp that wraps: at x = 36 it is 255 in row 1 and 2 in row 2, so red has hard edges too.
      // Noise takes it past both ends of the byte range, hence the clamp.
      pixel[0] = clamp((x * 7 + y * 3) % 256 + noise());
      // The wave stays within 18 .. 238, or 2 .. 253 with noise, so green is never clamped.
      pixel[1] =
          clamp(static_cast<int>(128 + 110 * std::sin(x * 0.3) * std::cos(y * 0.2)) + noise());
      // Checks of 5 x 4 pixels do not line up with 8 x 8 blocks, so a full block has edges inside
      // it in both directions.
      pixel[2] = clamp(((x / 5 + y / 4) % 2 != 0 ? 235 : 15) + noise());
    }
  }
  return picture;
}

// Inserts segments of the given markers right after the encoder's APP0 (which is 18 bytes
// after SOI in the files of both encoders).
std::vector<uint8_t> WithSegmentsAfterApp0(const std::vector<uint8_t>& file) {
  // The two bytes after a marker are its length, high byte first. It counts itself and the payload
  // but not the marker: "made by us" is 10 bytes, so 12. The narration check in the test below
  // expects these lengths in this order, so change both together.
  const std::vector<std::vector<uint8_t>> segments = {
      {0xFF, 0xFE, 0x00, 0x0C, 'm', 'a', 'd', 'e', ' ', 'b', 'y', ' ', 'u', 's'},
      {0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8},
      {0xFF, 0xE2, 0x00, 0x10, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1},
      {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1},
  };
  // 20 is the 2 bytes of SOI plus the 18 of APP0. The file must be at least that long, and with a
  // longer APP0 the segments would land inside it.
  std::vector<uint8_t> result(file.begin(), file.begin() + 20);
  for (const auto& segment : segments) result.insert(result.end(), segment.begin(), segment.end());
  result.insert(result.end(), file.begin() + 20, file.end());
  return result;
}

enum class Encoder { Cjpeg, ImageMagick };

// One encoder run. The name becomes part of the test's name, so it must be unique and made of
// letters and digits. The last two members have defaults, which lets most rows stop after the
// options.
struct EncoderCase {
  const char* name;
  int width;
  int height;
  Encoder encoder;
  const char* options;
  bool segmentsAfterApp0 = false;
  const char* narrationHas = "";  // shows that the options took effect
};

std::ostream& operator<<(std::ostream& out, const EncoderCase& c) {
  return out << c.name;
}

// Encodes the test picture of the case; false (with a failure) if the encoder did not run.
bool Encode(const TempDir& dir, const EncoderCase& c, const std::string& jpeg) {
  const std::string source = dir.Path("source.ppm");
  WritePpm(source, TestPicture(c.width, c.height));
  // cjpeg takes its options before the file names. For convert they follow the source, so that
  // they apply to the picture already read, and the jpeg: prefix fixes the output format whatever
  // the file is called.
  const std::string command =
      c.encoder == Encoder::Cjpeg
          ? "cjpeg " + std::string(c.options) + " -outfile '" + jpeg + "' '" + source + "'"
          : std::string(kImageMagick) + " '" + source + "' " + c.options + " 'jpeg:" + jpeg + "'";
  const int status = RunCommand(command);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function returning bool. Callers assert on the result instead.
  EXPECT_EQ(status, 0) << command << " (needs libjpeg-turbo-progs and imagemagick)";
  return status == 0;
}

class JpegRealEncoder : public testing::TestWithParam<EncoderCase> {};

TEST_P(JpegRealEncoder, DecodesWithin4LevelsOfTheReference) {
  const EncoderCase& c = GetParam();
  TempDir dir;
  const std::string jpeg = dir.Path("picture.jpg");
  ASSERT_TRUE(Encode(dir, c, jpeg));
  // The segments go in before the reference runs, so both decoders read the same bytes.
  if (c.segmentsAfterApp0) WriteFileBytes(jpeg, WithSegmentsAfterApp0(ReadFileBytes(jpeg)));
  const std::string reference = dir.Path("reference.ppm");
  ASSERT_EQ(RunCommand(std::string(kReference) + " -outfile '" + reference + "' '" + jpeg + "'"),
            0);
  Ppm expected;
  ASSERT_TRUE(ReadPpm(reference, expected));

  const Decoded decoded = Decode(ReadFileBytes(jpeg));
  ASSERT_EQ(decoded.status, 1) << decoded.Narration();
  // The size is settled before the loop below indexes our pixels by the reference's length.
  ASSERT_EQ(decoded.image->width, c.width);
  ASSERT_EQ(decoded.image->height, c.height);

  int largest[3] = {};
  double sum[3] = {};
  for (size_t i = 0; i < expected.rgb.size(); i++) {
    // Both bytes are promoted to int before the subtraction, so a negative difference does not
    // wrap.
    const int difference = std::abs(decoded.image->pixels[i] - expected.rgb[i]);
    largest[i % 3] = std::max(largest[i % 3], difference);
    sum[i % 3] += difference;
  }
  // Each channel has one value per pixel, so its mean is over width * height, not over the length
  // of rgb.
  const double pixels = static_cast<double>(c.width) * c.height;
  char figures[160];
  std::snprintf(figures, sizeof figures, "largest %d %d %d, mean %.3f %.3f %.3f", largest[0],
                largest[1], largest[2], sum[0] / pixels, sum[1] / pixels, sum[2] / pixels);
  std::printf("%s: difference to the reference per channel (R G B): %s\n", c.name, figures);
  RecordProperty("difference", figures);
  // Blue shows where 4 comes from. If the reference rounds Y and Cb up where ours truncates, blue
  // is already 1 + 1.772 = 2.772 apart. Rounding against truncating the result can stretch that to
  // 4: 10.74 becomes 10, and 13.512 becomes 14.
  for (int channel = 0; channel < 3; channel++)
    EXPECT_LE(largest[channel], 4) << "channel " << channel;
  EXPECT_NE(decoded.Narration().find(c.narrationHas), std::string::npos) << decoded.Narration();
  if (c.segmentsAfterApp0) {
    // One unbroken string, so the segments must be reported in file order, straight after the JFIF
    // text and with nothing in between.
    EXPECT_NE(
        decoded.Narration().find("JFIF version: 1.01\n\n"
                                 "Found unrecognised marker (0xFE) of length 12. Skipping\n\n"
                                 "Found unrecognised marker (0xE1) of length 16. Skipping\n\n"
                                 "Found unrecognised marker (0xE2) of length 16. Skipping\n\n"
                                 "Found unrecognised marker (0xEE) of length 14. Skipping\n\n"),
        std::string::npos)
        << decoded.Narration();
  }
}

// Many sizes leave partly filled blocks at the right and bottom edges. Expected restart intervals
// count MCUs: 40 pixels at 2x2 need 3 MCUs of 16, so one row is 3. An interval of 5 falls out of
// step with the 7 MCUs across 100 pixels at 2x1. -baseline keeps the quality 5 quantisers within 8
// bits; without it the same quality is one of the refusals below. The comment "hello" has length 5
// + 2 = 7.
const EncoderCase kEncoderCases[] = {
    {"Cjpeg444", 17, 33, Encoder::Cjpeg, "-sample 1x1"},
    {"Cjpeg422", 17, 33, Encoder::Cjpeg, "-sample 2x1"},
    {"Cjpeg420", 17, 33, Encoder::Cjpeg, "-sample 2x2"},
    {"Cjpeg440", 17, 33, Encoder::Cjpeg, "-sample 1x2"},
    {"Cjpeg411", 33, 17, Encoder::Cjpeg, "-sample 4x1"},
    {"CjpegLumaAt3x1", 33, 17, Encoder::Cjpeg, "-sample 3x1"},
    {"CjpegChromaAboveLuma", 17, 33, Encoder::Cjpeg, "-sample 1x1,2x2,2x2"},
    {"CjpegCbAndCrApart", 17, 33, Encoder::Cjpeg, "-sample 2x2,2x1,1x2"},
    {"CjpegOnePixel", 1, 1, Encoder::Cjpeg, "-sample 2x2"},
    {"Cjpeg7x9", 7, 9, Encoder::Cjpeg, "-sample 2x1"},
    {"CjpegWideStrip1000x3", 1000, 3, Encoder::Cjpeg, "-sample 2x2"},
    {"CjpegRestartEveryRow", 40, 40, Encoder::Cjpeg, "-sample 2x2 -restart 1", false,
     "Found restart interval marker, set to 3\n"},
    {"CjpegRestartEvery5Mcus", 100, 24, Encoder::Cjpeg, "-sample 2x1 -restart 5B", false,
     "Found restart interval marker, set to 5\n"},
    {"CjpegOptimisedTables", 40, 24, Encoder::Cjpeg, "-sample 2x2 -optimize"},
    {"CjpegQuality100", 24, 16, Encoder::Cjpeg, "-sample 1x1 -quality 100"},
    {"CjpegQuality5", 24, 16, Encoder::Cjpeg, "-sample 2x2 -quality 5 -baseline"},
    {"CjpegSegmentsAfterApp0", 17, 33, Encoder::Cjpeg, "-sample 2x2", true},
    {"ImageMagick422", 50, 30, Encoder::ImageMagick, "-sampling-factor 2x1 -quality 80"},
    {"ImageMagick420WithComment", 50, 30, Encoder::ImageMagick,
     "-sampling-factor 2x2 -set comment hello", false,
     "Found unrecognised marker (0xFE) of length 7. Skipping\n\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, JpegRealEncoder, testing::ValuesIn(kEncoderCases),
                         [](const testing::TestParamInfo<EncoderCase>& info) {
                           return std::string(info.param.name);
                         });

// lastTexts is the end of the narration, from the innermost failure outwards, and category is what
// lastError must hold. Texts before that end are not compared.
struct EncoderRefusal {
  const char* name;
  const char* options;
  std::vector<std::string> lastTexts;
  int32_t category;
};

std::ostream& operator<<(std::ostream& out, const EncoderRefusal& c) {
  return out << c.name;
}

class JpegRealEncoderRefusal : public testing::TestWithParam<EncoderRefusal> {};

TEST_P(JpegRealEncoderRefusal, EndsWithItsChainOfTextsAndCategory) {
  const EncoderRefusal& c = GetParam();
  TempDir dir;
  const std::string jpeg = dir.Path("picture.jpg");
  // The case is built on the spot from five members; the other two keep their defaults.
  ASSERT_TRUE(Encode(dir, {c.name, 24, 16, Encoder::Cjpeg, c.options}, jpeg));
  const Decoded decoded = Decode(ReadFileBytes(jpeg));
  EXPECT_EQ(decoded.status, 0);
  // Without this check, a narration shorter than the expected tail would put the start of the
  // range before begin().
  ASSERT_GE(decoded.texts.size(), c.lastTexts.size());
  const std::vector<std::string> tail(
      decoded.texts.end() - static_cast<std::ptrdiff_t>(c.lastTexts.size()), decoded.texts.end());
  EXPECT_EQ(tail, c.lastTexts) << decoded.Narration();
  EXPECT_EQ(decoded.lastError, c.category);
}

// The 16-bit table's length of 131 is 2 length bytes, 1 byte for Pq and the table number, and 64
// values of 2 bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegRealEncoderRefusal,
    testing::Values(
        EncoderRefusal{"Progressive",
                       "-progressive",
                       {"Error - this programme can not decode a frame of type 0xC2\n",
                        "Error decoding file\n"},
                       4},
        EncoderRefusal{"ArithmeticCoding",
                       "-arithmetic",
                       {"Error - this programme can not decode a frame of type 0xC9\n",
                        "Error decoding file\n"},
                       4},
        EncoderRefusal{"QuantisersOf16Bits",
                       "-quality 5",
                       {"Found Quantisation tables of length 131\n",
                        "Error - quantisation table must be 8 bits, found a Pq of 1\n",
                        "Error - reading quantisation tables failed\n", "Error decoding file\n"},
                       3},
        EncoderRefusal{"Greyscale",
                       "-grayscale",
                       {"Image dimensions: 24x16\n", "Error - 3 components allowed only, found 1\n",
                        "Error - decode frame failed\n", "Error decoding file\n"},
                       4}),
    [](const testing::TestParamInfo<EncoderRefusal>& info) {
      return std::string(info.param.name);
    });

// Past the end the scan goes on with zero bytes, one text per byte, and the marker after it
// is missing.
TEST(JpegRealEncoderRefusal, FileCutInsideTheScanFailsAtTheNextMarker) {
  TempDir dir;
  const std::string jpeg = dir.Path("picture.jpg");
  ASSERT_TRUE(Encode(dir, {"Cut", 64, 64, Encoder::Cjpeg, "-sample 2x2"}, jpeg));
  std::vector<uint8_t> file = ReadFileBytes(jpeg);
  // The cut has to fall inside the scan data, so the picture must encode to well over 200 bytes of
  // it. A smaller or smoother picture could lose its headers instead and fail with other texts.
  file.resize(file.size() - 200);
  const Decoded decoded = Decode(file);
  EXPECT_EQ(decoded.status, 0);
  const std::string pastEnd = "Error - JPEG decoder has gone past end of file\n";
  // The past-end text here belongs to the marker read after the scan: it gets a zero byte where
  // 0xFF should be, and the failure then passes outwards.
  const std::vector<std::string> expectedTail = {"\n",
                                                 pastEnd,
                                                 "Error - expected byte 0xFF, found 0x00\n",
                                                 "Error - a marker was expected, but not found\n",
                                                 "Error - decode frame failed\n",
                                                 "Error decoding file\n"};
  ASSERT_GE(decoded.texts.size(), expectedTail.size());
  const auto tailStart = decoded.texts.end() - static_cast<std::ptrdiff_t>(expectedTail.size());
  EXPECT_EQ(std::vector<std::string>(tailStart, decoded.texts.end()), expectedTail)
      << decoded.Narration();
  const auto firstPastEnd = std::find(decoded.texts.begin(), decoded.texts.end(), pastEnd);
  ASSERT_NE(firstPastEnd, tailStart);
  // Reading on from zeros: only past-end texts and progress dots until the scan ends.
  for (auto text = firstPastEnd; text != tailStart; ++text)
    ASSERT_TRUE(*text == pastEnd || *text == ".") << *text;
  // The range stops at tailStart, so the past-end text of the marker read is not counted.
  EXPECT_GT(std::count(firstPastEnd, tailStart, pastEnd), 100);
  EXPECT_EQ(decoded.lastError, 3);
}

}  // namespace
