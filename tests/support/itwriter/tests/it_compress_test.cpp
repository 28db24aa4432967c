// The block encoder: widths chosen for the fewest bits, and streams that an independent player
// decodes to exactly the samples that went in, across block boundaries, 8 and 16 bit, in the
// 2.14 and 2.15 forms.
#include "tests/support/itwriter/it_compress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "sound/it_decompress.h"
#include "tests/support/reference/openmpt.h"
#include "tests/support/itwriter/it_writer.h"

namespace {

enum class Signal { kRandom, kSilent, kSine, kSquare, kNoise };

const char* Name(Signal signal) {
  switch (signal) {
    case Signal::kRandom: return "random";
    case Signal::kSilent: return "silent";
    case Signal::kSine: return "sine";
    case Signal::kSquare: return "square";
    case Signal::kNoise: return "noise";
  }
  return "";
}

// Full-scale values are 127 or 32767; random covers the whole range (every delta width),
// noise is a decaying quarter-scale burst like a drum.
std::vector<int16_t> MakeSignal(Signal signal, int bits, size_t length) {
  const double full = bits == 8 ? 127.0 : 32767.0;
  std::mt19937 random(1234);
  std::vector<int16_t> data(length);
  for (size_t i = 0; i < length; ++i) {
    double value = 0;
    switch (signal) {
      case Signal::kRandom:
        value = bits == 8 ? static_cast<int8_t>(random()) : static_cast<int16_t>(random());
        break;
      case Signal::kSilent: break;
      case Signal::kSine: value = 0.9 * full * std::sin(i * 2 * M_PI / 100.5); break;
      case Signal::kSquare: value = (i / 37) % 2 ? 0.8 * full : -0.8 * full; break;
      case Signal::kNoise:
        value = 0.25 * full * std::exp(-3.0 * i / length) * (random() / 2147483648.0 - 1.0);
        break;
    }
    data[i] = static_cast<int16_t>(value);
  }
  return data;
}

std::vector<uint8_t> Compress(const std::vector<int16_t>& data, int bits, bool doubleDelta) {
  std::vector<uint8_t> out;
  if (bits == 16) {
    itwriter::CompressSamples16(data, doubleDelta, out);
  } else {
    std::vector<int8_t> bytes(data.begin(), data.end());
    itwriter::CompressSamples8(bytes, doubleDelta, out);
  }
  return out;
}

TEST(ItCompress, WidthsAreTheCheapestTheCodeAllows) {
  struct Case {
    const char* what;
    int bits;
    std::vector<int16_t> data;
    size_t bytes;  // prefix and stream
  };
  std::vector<int16_t> ramp(0x8000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(static_cast<int8_t>(i));
  const std::vector<Case> cases = {
      // One change from the starting width (9 or 17 bits), then one bit per zero delta.
      {"8-bit silence", 8, std::vector<int16_t>(0x8000), 2 + (9 + 0x8000 + 7) / 8},
      {"16-bit silence", 16, std::vector<int16_t>(0x4000), 2 + (17 + 0x4000 + 7) / 8},
      // Deltas of 1 (and one wrap of -255 = +1) need width 2, whose range is -1..1.
      {"8-bit ramp", 8, ramp, 2 + (9 + 2 * 0x8000 + 7) / 8},
      // A lone spike: staying at width 1 around it and changing twice beats anything wider.
      {"8-bit click", 8, [] { std::vector<int16_t> d(64); d[30] = 100; return d; }(),
       2 + (9 + 30 + (1 + 3) + 8 + 8 + (8) + 33 + 7) / 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, Compress(c.data, c.bits, false).size()) << c.what;
  }
  // Whatever the data, no block costs more than the widest width throughout.
  EXPECT_LE(Compress(MakeSignal(Signal::kRandom, 8, 0x8000), 8, false).size(),
            2 + 0x8000 * 9 / 8);
  EXPECT_LE(Compress(MakeSignal(Signal::kRandom, 16, 0x4000), 16, false).size(),
            2 + 0x4000 * 17 / 8);
}

TEST(ItCompress, BlocksSplitAtTheirSampleLimitsWithByteCounts) {
  for (int bits : {8, 16}) {
    const size_t perBlock = bits == 8 ? itwriter::kBlockSamples8 : itwriter::kBlockSamples16;
    const std::vector<uint8_t> out =
        Compress(MakeSignal(Signal::kSine, bits, 2 * perBlock + 5), bits, false);
    size_t at = 0;
    int blocks = 0;
    while (at + 2 <= out.size()) {
      at += 2 + (out[at] | out[at + 1] << 8);
      ++blocks;
    }
    EXPECT_EQ(out.size(), at) << bits;
    EXPECT_EQ(3, blocks) << bits;
  }
}

// Walks the blocks of a compressed sample and decodes each with the sound system's decoders.
std::vector<int16_t> DecodeWithOurs(const std::vector<uint8_t>& packed, int bits, size_t length,
                                    bool doubleDelta) {
  const ITDeltaForm form = doubleDelta ? IT_DELTA_TWICE : IT_DELTA_ONCE;
  const size_t perBlock = bits == 8 ? itwriter::kBlockSamples8 : itwriter::kBlockSamples16;
  std::vector<int16_t> out;
  size_t at = 0;
  while (out.size() < length && at + 2 <= packed.size()) {
    const int32_t bytes = packed[at] | packed[at + 1] << 8;
    const uint8_t* block = packed.data() + at + 2;
    const size_t count = std::min(perBlock, length - out.size());
    if (bits == 8) {
      std::vector<int8_t> samples(count);
      DecodeBlock8(block, bytes, samples.data(), static_cast<int32_t>(count), form);
      out.insert(out.end(), samples.begin(), samples.end());
    } else {
      std::vector<uint8_t> samples(2 * count);
      DecodeBlock16(block, bytes, samples.data(), static_cast<int32_t>(2 * count), form);
      for (size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<int16_t>(samples[2 * i] | samples[2 * i + 1] << 8));
      }
    }
    at += 2 + bytes;
  }
  EXPECT_EQ(packed.size(), at) << "every block used, none left over";
  return out;
}

TEST(ItCompress, OurDecodersRestoreEverySignalAcrossBlocks) {
  for (int bits : {8, 16}) {
    const size_t block = bits == 8 ? itwriter::kBlockSamples8 : itwriter::kBlockSamples16;
    for (Signal signal :
         {Signal::kRandom, Signal::kSilent, Signal::kSine, Signal::kSquare, Signal::kNoise}) {
      for (size_t length : {size_t{1}, block - 1, block, block + 1, 2 * block + 1001}) {
        for (bool doubleDelta : {false, true}) {
          const std::vector<int16_t> data = MakeSignal(signal, bits, length);
          const std::vector<int16_t> decoded =
              DecodeWithOurs(Compress(data, bits, doubleDelta), bits, length, doubleDelta);
          EXPECT_TRUE(data == decoded) << Name(signal) << bits << " length " << length
                                       << (doubleDelta ? " 2.15" : " 2.14");
        }
      }
    }
  }
}

// One note of the sample at C-5 with the sample's rate equal to the output rate, so every
// output frame is one sample value.
itwriter::Module OneShot(const std::vector<int16_t>& data, int bits, bool compressed,
                         uint16_t compatibleWith) {
  itwriter::Module song = itwriter::TinyModule();
  song.compatibleWith = compatibleWith;
  song.tempo = 250;  // rows of 60 ms at speed 6
  itwriter::Sample& sample = song.samples[0];
  sample.data = data;
  sample.sixteenBit = bits == 16;
  sample.compressed = compressed;
  sample.loopFlags = 0;
  sample.loopEnd = 0;
  sample.c5Speed = 44100;
  const uint16_t rows = static_cast<uint16_t>(data.size() / (0.06 * 44100) + 2);
  song.patterns[0] = itwriter::Pattern(rows).Set(0, 0, {.note = 60, .instrument = 1});
  return song;
}

TEST(ItCompress, OpenmptDecodesWhatWeEncodeToTheRawSamples) {
  if (!reference::OpenmptAvailable()) GTEST_SKIP() << "openmpt123 is not installed";
  struct Case {
    Signal signal;
    int bits;
    uint16_t compatibleWith;  // 0x214 for the 2.14 form, 0x215 for the 2.15 form
  };
  std::vector<Case> cases;
  for (Signal signal :
       {Signal::kRandom, Signal::kSilent, Signal::kSine, Signal::kSquare, Signal::kNoise}) {
    cases.push_back({signal, 8, 0x214});
    cases.push_back({signal, 16, 0x214});
  }
  cases.push_back({Signal::kSine, 8, 0x215});
  cases.push_back({Signal::kNoise, 16, 0x215});
  for (const Case& c : cases) {
    const std::string tag = std::string(Name(c.signal)) + std::to_string(c.bits) + "-" +
                            std::to_string(c.compatibleWith);
    // Two full blocks and part of a third.
    const size_t block = c.bits == 8 ? itwriter::kBlockSamples8 : itwriter::kBlockSamples16;
    const size_t length = 2 * block + 1001;
    const std::vector<int16_t> data = MakeSignal(c.signal, c.bits, length);
    const reference::OpenmptRun raw = reference::RenderWithOpenmpt(
        itwriter::WriteModule(OneShot(data, c.bits, false, c.compatibleWith)), tag + "-raw");
    const reference::OpenmptRun packed = reference::RenderWithOpenmpt(
        itwriter::WriteModule(OneShot(data, c.bits, true, c.compatibleWith)), tag + "-packed");
    ASSERT_EQ(0, raw.exitCode) << tag << raw.report;
    ASSERT_EQ(0, packed.exitCode) << tag << packed.report;
    ASSERT_GT(raw.frames.size(), 2 * length) << tag;
    EXPECT_TRUE(raw.frames == packed.frames) << tag;
    const bool audible = std::any_of(raw.frames.begin(), raw.frames.end(),
                                     [](int16_t v) { return v != 0; });
    EXPECT_EQ(c.signal != Signal::kSilent, audible) << tag;
  }
}

}  // namespace
