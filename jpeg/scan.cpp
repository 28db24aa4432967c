// The baseline scan: bit reader, Huffman decoding, coefficient blocks, the inverse transform,
// MCU layout and restart markers, and the colour conversion of the finished planes.
//
// The decoder runs once at start-up on a small image, so it stays plain: one bit per call,
// one float transform, integer divisions per pixel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "jpeg/decoder_internal.h"

// ---------------------------------------------------------------------------------------------
// Bit reader and Huffman decoding (T.81 F.2.2)

static bool NextBit(JpegDecoder& decoder, int32_t& bit) {
  if (decoder.bitsLeft == 0) {
    decoder.bitBuffer = ReadByte(decoder);
    decoder.bitsLeft = 8;
    // Inside entropy-coded data a 0xFF byte is always followed by a stuffed 0; anything else
    // is a marker where bits were still needed.
    if (decoder.bitBuffer == 0xFF) {
      const uint8_t stuffed = ReadByte(decoder);
      if (stuffed != 0) {
        return JpegLog.Fail(JPEG_MALFORMED,
                            "Error - get bit expected a stuffed byte of 0, found 0x%X\n", stuffed);
      }
    }
  }
  bit = decoder.bitBuffer >> 7 & 1;
  decoder.bitBuffer = decoder.bitBuffer << 1 & 0xFF;
  decoder.bitsLeft--;
  return true;
}

// Figure F.16, stopped after 16 bits: the tables have no longer codes.
static bool HuffmanDecode(JpegDecoder& decoder, const HuffmanTable& table, int32_t& symbol) {
  int32_t code;
  if (!NextBit(decoder, code)) {
    JpegLog.Print("Error - get bit failed\n");
    return false;
  }
  int32_t l = 0;  // code length - 1
  while (code > table.maxcode[l]) {
    if (l == 15) {
      return JpegLog.Fail(JPEG_MALFORMED, "Error - no Huffman code matches the next 16 bits\n");
    }
    int32_t bit = 0;  // read only when NextBit succeeds
    if (!NextBit(decoder, bit)) {
      JpegLog.Print("Error - get bit failed\n");
      return false;
    }
    code = code * 2 + bit;
    l++;
  }
  symbol = table.huffval[table.valptr[l] + code - table.mincode[l]];
  return true;
}

// count bits, most significant first; count is at most 16.
static bool Receive(JpegDecoder& decoder, int32_t count, int32_t& value) {
  value = 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t bit;
    if (!NextBit(decoder, bit)) {
      JpegLog.Print("Error - get bit failed\n");
      return false;
    }
    value = value * 2 + bit;
  }
  return true;
}

// The low half of the values of a magnitude category are the negative ones.
static int32_t Extend(int32_t value, int32_t category) {
  if (category == 0) return 0;
  if (value < 1 << (category - 1)) return value - (1 << category) + 1;
  return value;
}

// ---------------------------------------------------------------------------------------------
// Coefficient blocks

// Wider differences cannot come from any sample precision, and would overflow the receiver.
static const int32_t kLargestDcCategory = 16;

static bool ReportBlockOverrun() {
  return JpegLog.Fail(JPEG_MALFORMED, "Error - coefficient run goes past the end of the block\n");
}

static bool DecodeDcCoefficient(JpegDecoder& decoder, FrameComponent& component,
                                int32_t coefficients[64]) {
  int32_t category;
  if (!HuffmanDecode(decoder, *component.dcTable, category)) {
    JpegLog.Print("Error - Huffman decode failed\n");
    return false;
  }
  if (category > kLargestDcCategory) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - DC difference category %0d is out of range\n",
                        category);
  }
  int32_t difference;
  if (!Receive(decoder, category, difference)) {
    JpegLog.Print("Error - receive failed\n");
    return false;
  }
  // Only corrupt data drives the running sum past 32 bits; it then wraps instead of overflowing.
  component.dcPredictor = static_cast<int32_t>(static_cast<uint32_t>(component.dcPredictor) +
                                               static_cast<uint32_t>(Extend(difference, category)));
  coefficients[0] = component.dcPredictor;
  return true;
}

static bool DecodeAcCoefficients(JpegDecoder& decoder, const FrameComponent& component,
                                 int32_t coefficients[64]) {
  for (int32_t k = 1; k < 64;) {
    int32_t runAndSize;
    if (!HuffmanDecode(decoder, *component.acTable, runAndSize)) {
      JpegLog.Print("Error - Huffman decode failed\n");
      return false;
    }
    const int32_t size = runAndSize & 15;
    const int32_t run = runAndSize >> 4;
    if (size == 0 && run != 15) return true;  // end of block
    k += size == 0 ? 16 : run;                // a zero run of 16, or the zeros before a value
    if (k > 63) return ReportBlockOverrun();
    if (size == 0) continue;
    int32_t value;
    if (!Receive(decoder, size, value)) {
      JpegLog.Print("Error - receive failed\n");
      return false;
    }
    coefficients[k++] = Extend(value, size);
  }
  return true;
}

static bool DecodeBlock(JpegDecoder& decoder, FrameComponent& component, int32_t coefficients[64]) {
  for (int32_t i = 1; i < 64; i++) coefficients[i] = 0;
  return DecodeDcCoefficient(decoder, component, coefficients) &&
         DecodeAcCoefficients(decoder, component, coefficients);
}

// ---------------------------------------------------------------------------------------------
// Inverse transform

// Natural position (row * 8 + column) of each zig-zag index (T.81 Figure A.6).
// clang-format off
static const uint8_t kZigZagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// clang-format on

// Input scale of the flow graph: sqrt(2) / 4 for k = 0, 0.25 / cos(k pi / 16) otherwise.
static const float kInputScale[8] = {0.353553385f, 0.254897803f, 0.270598054f, 0.300672442f,
                                     0.353553385f, 0.449988097f, 0.65328151f,  1.28145778f};

// One 8-point inverse transform, including the factor C(k) / 2 of its dimension, as the fast
// flow graph of Arai, Agui and Nakajima. Reads in[0], in[stride], ...; writes out likewise.
static void InverseTransform8(const float* in, int32_t stride, float* out) {
  float z[8];
  for (int32_t k = 0; k < 8; k++) z[k] = in[k * stride] * kInputScale[k];

  const float o1 = z[5] - z[3];
  const float o2 = z[1] + z[7];
  const float o3 = z[1] - z[7];
  const float o4 = z[3] + z[5];
  const float o5 = -(o1 + o3) * 0.38268343f;
  const float o6 = o5 - o1 * 0.5411961f;
  const float o7 = (o2 - o4) * 0.70710677f;
  const float o8 = o3 * 1.306563f + o5;
  const float o9 = o7 - o6;
  const float o10 = o8 + o7;
  const float o11 = o2 + o4 + o8;

  const float e1 = (z[2] - z[6]) * 0.70710677f;
  const float e2 = z[0] + z[4];
  const float e3 = z[0] - z[4];
  const float e4 = z[2] + z[6] + e1;
  const float e5 = e4 + e2;
  const float e6 = e3 + e1;
  const float e7 = e3 - e1;
  const float e8 = e2 - e4;

  out[0 * stride] = e5 + o11;
  out[1 * stride] = e6 + o10;
  out[2 * stride] = e7 + o9;
  out[3 * stride] = e8 - o6;
  out[4 * stride] = e8 + o6;
  out[5 * stride] = e7 - o9;
  out[6 * stride] = e6 - o10;
  out[7 * stride] = e5 - o11;
}

static uint8_t LevelShift(float value) {
  const float sample = value + 128.0f;
  if (sample < 0.0f) return 0;
  if (sample > 255.0f) return 255;
  return static_cast<uint8_t>(sample);
}

void TransformBlock(const int32_t coefficients[64], const uint8_t quant[64], uint8_t samples[64]) {
  float frequencies[64];
  for (int32_t i = 0; i < 64; i++) {
    frequencies[kZigZagToNatural[i]] =
        static_cast<float>(coefficients[i]) * static_cast<float>(quant[i]);
  }
  float columns[64];
  for (int32_t u = 0; u < 8; u++) InverseTransform8(frequencies + u, 8, columns + u);
  float pixels[64];
  for (int32_t y = 0; y < 8; y++) InverseTransform8(columns + y * 8, 1, pixels + y * 8);
  for (int32_t i = 0; i < 64; i++) samples[i] = LevelShift(pixels[i]);
}

// ---------------------------------------------------------------------------------------------
// MCU layout and the scan

static int32_t LargestH(const JpegDecoder& decoder) {
  const FrameComponent* c = decoder.components;
  return std::max({c[0].h, c[1].h, c[2].h});
}

static int32_t LargestV(const JpegDecoder& decoder) {
  const FrameComponent* c = decoder.components;
  return std::max({c[0].v, c[1].v, c[2].v});
}

// MCU layout and chroma replication divide by the factors, so they must be 1..4 and each must
// divide the largest.
static bool CheckSamplingFactors(const JpegDecoder& decoder) {
  for (const FrameComponent& component : decoder.components) {
    if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4) {
      return JpegLog.Fail(
          JPEG_MALFORMED,
          "Error - sampling factors must be 1 to 4, found H %0d, V %0d for component %0d\n",
          component.h, component.v, component.id);
    }
  }
  const int32_t hMax = LargestH(decoder);
  const int32_t vMax = LargestV(decoder);
  for (const FrameComponent& component : decoder.components) {
    if (hMax % component.h != 0 || vMax % component.v != 0) {
      return JpegLog.Fail(
          JPEG_UNSUPPORTED,
          "Error - sampling factors H %0d, V %0d of component %0d do not divide the largest\n",
          component.h, component.v, component.id);
    }
  }
  return true;
}

// Samples per plane row: the plane covers whole MCUs.
static size_t PlaneWidth(const JpegDecoder& decoder, const FrameComponent& component) {
  return static_cast<size_t>(decoder.mcusAcross) * static_cast<size_t>(component.h) * 8u;
}

void ReleasePlanes(JpegDecoder& decoder) {
  for (FrameComponent& component : decoder.components) {
    delete[] component.plane;
    component.plane = nullptr;
  }
}

static bool AllocatePlanes(JpegDecoder& decoder) {
  static const char* const kNames[3] = {"Y", "Cb", "Cr"};
  ReleasePlanes(decoder);
  const uint64_t mcuCount =
      static_cast<uint64_t>(decoder.mcusAcross) * static_cast<uint64_t>(decoder.mcusDown);
  for (int32_t i = 0; i < 3; i++) {
    FrameComponent& component = decoder.components[i];
    const uint64_t bytes = mcuCount * static_cast<uint64_t>(component.h * component.v) * 64u;
    component.plane =
        bytes <= SIZE_MAX ? new (std::nothrow) uint8_t[static_cast<size_t>(bytes)] : nullptr;
    if (component.plane == nullptr) {
      return JpegLog.Fail(JPEG_OUT_OF_MEMORY,
                          "Error - insufficient memory to hold decoded %s component\n", kNames[i]);
    }
  }
  return true;
}

static void StoreBlock(const JpegDecoder& decoder, FrameComponent& component, int32_t blockColumn,
                       int32_t blockRow, const uint8_t samples[64]) {
  const size_t width = PlaneWidth(decoder, component);
  uint8_t* corner = component.plane + static_cast<size_t>(blockRow) * 8u * width +
                    static_cast<size_t>(blockColumn) * 8u;
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) corner[static_cast<size_t>(y) * width + x] = samples[y * 8 + x];
  }
}

static bool DecodeMcu(JpegDecoder& decoder, int32_t index) {
  const int32_t mcuColumn = index % decoder.mcusAcross;
  const int32_t mcuRow = index / decoder.mcusAcross;
  for (FrameComponent& component : decoder.components) {
    for (int32_t k = 0; k < component.v; k++) {
      for (int32_t j = 0; j < component.h; j++) {
        int32_t coefficients[64];
        if (!DecodeBlock(decoder, component, coefficients)) {
          JpegLog.Print("Error - decode DCT coefficients failed\n");
          return false;
        }
        uint8_t samples[64];
        TransformBlock(coefficients, component.quant, samples);
        StoreBlock(decoder, component, mcuColumn * component.h + j, mcuRow * component.v + k,
                   samples);
      }
    }
  }
  return true;
}

static void ResetEntropyDecoder(JpegDecoder& decoder) {
  for (FrameComponent& component : decoder.components) component.dcPredictor = 0;
  decoder.bitsLeft = 0;
}

// The bits still left in the byte before the marker are padding and are dropped.
static bool ReadRestartMarker(JpegDecoder& decoder, int32_t& expected) {
  int32_t code;
  if (!ReadMarker(decoder, code)) {
    JpegLog.Print("Error - a marker was expected, but not found\n");
    return false;
  }
  if ((code & 0xF8) != 0xD0) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - expected an RSTm marker, found 0x%02X\n", code);
  }
  if ((code & 15) != expected) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - expected restart marker RST%0d, found RST%0d\n",
                        expected, code & 15);
  }
  expected = (expected + 1) % 8;
  ResetEntropyDecoder(decoder);
  return true;
}

bool DecodeScan(JpegDecoder& decoder) {
  if (!CheckSamplingFactors(decoder)) return false;
  const int32_t mcuWidth = 8 * LargestH(decoder);
  const int32_t mcuHeight = 8 * LargestV(decoder);
  decoder.mcusAcross = (decoder.width + mcuWidth - 1) / mcuWidth;
  decoder.mcusDown = (decoder.height + mcuHeight - 1) / mcuHeight;
  const int32_t total = decoder.mcusAcross * decoder.mcusDown;
  JpegLog.Print("MCU: H %0d, V: %0d, total: %0d\n", decoder.mcusAcross, decoder.mcusDown, total);
  if (!AllocatePlanes(decoder)) return false;

  ResetEntropyDecoder(decoder);
  int32_t nextRestart = 0;  // number of the next restart marker, 0..7
  JpegLog.Print("\nDecoding MCU ");
  // 40 to 79 dots for a long scan, none for a short one.
  const int32_t dotEvery = total >= 40 ? total / 40 : 0;
  const int32_t interval = decoder.restartInterval;
  for (int32_t m = 0; m < total; m++) {
    if (dotEvery != 0 && m % dotEvery == 0) JpegLog.Print(".");
    if (!DecodeMcu(decoder, m)) {
      JpegLog.Print("Error - decoding MCU failed\n");
      return false;
    }
    if (interval != 0 && m % interval == interval - 1 && m != total - 1) {
      if (!ReadRestartMarker(decoder, nextRestart)) return false;
    }
  }
  JpegLog.Print("\n");
  return true;
}

// ---------------------------------------------------------------------------------------------
// Colour conversion

// The coefficients are single-precision constants; the sums are formed in double.
static const double kRedFromCr = 1.402f;
static const double kGreenFromCb = 0.34414f;
static const double kGreenFromCr = 0.71414f;
static const double kBlueFromCb = 1.772f;

static uint8_t ClampToByte(double value) {
  const int32_t truncated = static_cast<int32_t>(value);
  if (truncated < 0) return 0;
  if (truncated > 255) return 255;
  return static_cast<uint8_t>(truncated);
}

// Where one component's samples come from: chroma is replicated, not interpolated.
struct PlaneSampler {
  const uint8_t* plane;
  size_t rowLength;
  int32_t horizontalRatio;
  int32_t verticalRatio;

  int32_t At(int32_t x, int32_t y) const {
    return plane[static_cast<size_t>(y / verticalRatio) * rowLength +
                 static_cast<size_t>(x / horizontalRatio)];
  }
};

void ConvertToRgb(const JpegDecoder& decoder, RgbImage& image) {
  const int32_t hMax = LargestH(decoder);
  const int32_t vMax = LargestV(decoder);
  const size_t paddedWidth =
      static_cast<size_t>(decoder.mcusAcross) * 8u * static_cast<size_t>(hMax);
  PlaneSampler samplers[3];
  for (int32_t i = 0; i < 3; i++) {
    const FrameComponent& component = decoder.components[i];
    const int32_t horizontalRatio = hMax / component.h;
    samplers[i] = {component.plane, paddedWidth / static_cast<size_t>(horizontalRatio),
                   horizontalRatio, vMax / component.v};
  }
  for (int32_t y = 0; y < decoder.height; y++) {
    uint8_t* pixel =
        image.pixels + static_cast<size_t>(y) * static_cast<size_t>(decoder.width) * 3u;
    for (int32_t x = 0; x < decoder.width; x++) {
      const int32_t luma = samplers[0].At(x, y);
      const int32_t cb = samplers[1].At(x, y) - 128;
      const int32_t cr = samplers[2].At(x, y) - 128;
      pixel[0] = ClampToByte(luma + kRedFromCr * cr);
      pixel[1] = ClampToByte(luma - kGreenFromCb * cb - kGreenFromCr * cr);
      pixel[2] = ClampToByte(luma + kBlueFromCb * cb);
      pixel += 3;
    }
  }
}
