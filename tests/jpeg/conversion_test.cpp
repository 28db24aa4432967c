// The inverse transform against its definition, and the colour conversion with its
// truncation and clamping, on flat blocks of chosen Y, Cb and Cr.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "jpeg/decoder_internal.h"
#include "tests/support/jpeg/support.h"
#include "tests/support/jpeg/tiny_jpeg.h"

namespace {

// Y, Cb and Cr of a flat block, and the one colour that the 64 checked pixels must all show. The
// expected values are literals, so a mistake in the decoder's arithmetic cannot carry over into
// them.
struct ColourCase {
  int y, cb, cr;
  int red, green, blue;
};

std::ostream& operator<<(std::ostream& out, const ColourCase& c) {
  return out << "Y " << c.y << " Cb " << c.cb << " Cr " << c.cr;
}

class JpegColourConversion : public testing::TestWithParam<ColourCase> {};

TEST_P(JpegColourConversion, TruncatesThenClamps) {
  const ColourCase& c = GetParam();
  const Decoded decoded = Decode(tiny::FlatImage({}, c.y, c.cb, c.cr));
  ASSERT_EQ(decoded.status, 1) << decoded.Narration();
  for (int i = 0; i < 64; i++) {
    const uint8_t* pixel = &decoded.image->pixels[i * 3];
    ASSERT_EQ(pixel[0], c.red) << "pixel " << i;
    ASSERT_EQ(pixel[1], c.green) << "pixel " << i;
    ASSERT_EQ(pixel[2], c.blue) << "pixel " << i;
  }
}

// The last row tells truncating from rounding: its green is 1 + 0.714 = 1.714, expected as 1,
// where rounding would give 2. The unclamped fractions of the other rows lie below one half, so
// both ways agree there.
INSTANTIATE_TEST_SUITE_P(
    FlatBlocks, JpegColourConversion,
    testing::Values(ColourCase{255, 128, 128, 255, 255, 255},  // white
                    ColourCase{0, 128, 128, 0, 0, 0},          // black
                    ColourCase{100, 128, 129, 101, 99, 100},   // 101.402 and 99.28586 truncated
                    ColourCase{255, 128, 255, 255, 164, 255},  // red clamped from 433.05
                    ColourCase{0, 128, 0, 0, 91, 0},           // red clamped from -179.456
                    ColourCase{0, 0, 128, 0, 44, 0},           // blue clamped from -226.8
                    ColourCase{255, 255, 128, 255, 211, 255},  // blue clamped from 480.04
                    ColourCase{1, 128, 127, 0, 1, 1}));        // red -0.402 truncates to 0

// s(x, y) = 1/4 sum over u, v of C(u) C(v) F(v, u) cos((2x+1) u pi/16) cos((2y+1) v pi/16).
double DefinedSample(const double frequencies[64], int x, int y) {
  double sum = 0;
  for (int v = 0; v < 8; v++) {
    for (int u = 0; u < 8; u++) {
      // The zero frequency weighs sqrt(1/2) in each direction, so F(0, 0) counts for 1/2 / 4 = 1/8
      // of its value in each sample.
      const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
      const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
      sum += cu * cv * frequencies[v * 8 + u] * std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
             std::cos((2 * y + 1) * v * std::numbers::pi / 16);
    }
  }
  return sum / 4 + 128;
}

TEST(JpegTransform, MatchesTheDefinitionWithinOneLevel) {
  static const int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  uint32_t seed = 12345;
  // The fixed seed makes a failing trial repeatable. The shift leaves 16 bits, so the int is never
  // negative and the result lies in 0 .. range - 1.
  auto random = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>(seed >> 16) % range;
  };
  for (int trial = 0; trial < 200; trial++) {
    int32_t coefficients[64] = {};
    uint8_t quant[64];
    for (uint8_t& q : quant) q = static_cast<uint8_t>(1 + random(4));
    coefficients[0] = random(400) - 200;
    // Positions start at 1 to spare the DC value; a position drawn twice keeps the later value, so
    // a block has at most ten AC values.
    for (int n = 0; n < 10; n++) coefficients[1 + random(63)] = random(120) - 60;
    double frequencies[64];
    // Coefficients and quantisers share the zigzag order, while the definition wants rows: n = 2
    // goes to index 8, which is v = 1, u = 0.
    for (int i = 0; i < 64; i++) frequencies[kZigZag[i]] = coefficients[i] * quant[i];
    uint8_t samples[64];
    TransformBlock(coefficients, quant, samples);
    for (int y = 0; y < 8; y++) {
      for (int x = 0; x < 8; x++) {
        // Clamped because samples are bytes. One level is allowed since a tiny arithmetic
        // difference around a whole number, 99.999 against 100.001, truncates to 99 and 100.
        const double defined = std::fmin(255, std::fmax(0, DefinedSample(frequencies, x, y)));
        ASSERT_NEAR(samples[y * 8 + x], std::trunc(defined), 1.0)
            << "trial " << trial << " at " << x << "," << y;
      }
    }
  }
}

TEST(JpegTransform, DcOnlyBlockIsFlatAtAnEighthPlus128) {
  const int32_t coefficients[64] = {84};
  uint8_t quant[64];
  for (uint8_t& q : quant) q = 1;
  uint8_t samples[64];
  TransformBlock(coefficients, quant, samples);
  for (uint8_t sample : samples) EXPECT_EQ(sample, 138);  // 84 / 8 + 128 = 138.5, truncated
}

}  // namespace
