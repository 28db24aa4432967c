// The loader given a mixer rate of 44100 Hz and 32 voices: low-rate samples resampled at load
// (values, lengths, loop points, rates), the samples left alone, and the voice array sized by
// the voice count.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sound/it_loader.h"
#include "sound/kss.h"
#include "tests/support/itwriter/it_writer.h"

namespace {

// Every ratio behind the expected values below derives from this rate: 2 for a 22050 Hz sample, 4
// for 11025 Hz, about 5.27 for 8363 Hz.
constexpr int32_t kMixRate = 44100;
constexpr int32_t kVoices = 32;

// unique_ptr skips its deleter for a null pointer, so a failed load releases nothing.
struct ModuleRelease {
  void operator()(KSSModule* module) const { ReleaseModule(module); }
};
using LoadedModule = std::unique_ptr<KSSModule, ModuleRelease>;

// The image copy is freed on return while the module lives on, so tests that read sample data
// afterwards rely on the module not pointing into it. The error is checked with EXPECT because
// ASSERT needs a void function; callers assert on the pointer themselves.
LoadedModule Load(const itwriter::Module& module, int32_t resample) {
  std::vector<uint8_t> image = itwriter::WriteModule(module);
  auto copy = std::make_unique<uint8_t[]>(image.size());
  std::memcpy(copy.get(), image.data(), image.size());
  int32_t error = -1;
  LoadedModule loaded(LoadModule(copy.get(), static_cast<int32_t>(image.size()), resample,
                                 kMixRate, kVoices, &error));
  EXPECT_EQ(error, KSS_ERROR_NONE);
  return loaded;
}

itwriter::Sample RawSample(std::vector<int16_t> data, uint32_t c5Speed, bool sixteenBit = false) {
  itwriter::Sample sample;
  sample.compressed = false;
  sample.sixteenBit = sixteenBit;
  sample.data = std::move(data);
  sample.c5Speed = c5Speed;
  return sample;
}

itwriter::Module ModuleWith(std::vector<itwriter::Sample> samples) {
  itwriter::Module module;
  module.orders = {0, 255};
  module.patterns.resize(1);
  module.instruments.push_back(itwriter::SimpleInstrument(1));
  module.samples = std::move(samples);
  return module;
}

// Bit 2 of the flags selects 16-bit data. 8-bit values are not scaled up, so expectations use the
// same units as the data given to RawSample.
std::vector<int32_t> Values(const KSSSample& sample) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < sample.length; ++i) {
    values.push_back((sample.flags & 2) ? static_cast<const int16_t*>(sample.data)[i]
                                        : static_cast<const int8_t*>(sample.data)[i]);
  }
  return values;
}

// Each gap between neighbours is filled linearly. At ratio 4 the step from 0 to 3 gives 0, 0.75,
// 1.5, 2.25, stored as 0, 0, 1, 2. The last sample has no right neighbour, so it is held for the
// rest of the new length.
TEST(LoadITResampling, InterpolatesLowRateSamplesUpToTheMixRate) {
  const struct {
    itwriter::Sample sample;
    std::vector<int32_t> values;
  } cases[] = {
      {RawSample({0, 100, -100, 50}, 22050), {0, 50, 100, 0, -100, -25, 50, 50}},
      {RawSample({0, 3, -3}, 11025),
       {0, 0, 1, 2, 3, 1, 0, -1, -3, -3, -3, -3}},  // truncated toward 0
      {RawSample({1000, -1000, 2000}, 22050, true), {1000, 0, -1000, 500, 2000, 2000}},
  };
  for (const auto& c : cases) {
    LoadedModule loaded = Load(ModuleWith({c.sample}), 1);
    ASSERT_TRUE(loaded);
    const KSSSample& sample = loaded->samples[0];
    EXPECT_EQ(Values(sample), c.values);
    EXPECT_EQ(sample.c5Speed, 44100);
    EXPECT_EQ(sample.fileC5Speed, static_cast<int32_t>(c.sample.c5Speed));
    EXPECT_EQ(loaded->instruments[0].keyboard[60].frequency, 44100) << "keyboards see the new rate";
  }
}

// Products are truncated: 37 x 5.2732 = 195.1 becomes 195, and 1 becomes 5. A loop end equal to
// the old length must land exactly on the new one, or the loop would run past the data or stop
// short of it.
TEST(LoadITResampling, ScalesLengthAndLoopPointsByTheSinglePrecisionRatio) {
  itwriter::Sample sample = RawSample(std::vector<int16_t>(100, 7), 8363);
  sample.loopFlags = itwriter::kSampleLoop | itwriter::kSampleSustainLoop;
  sample.loopStart = 37;
  sample.loopEnd = 100;
  sample.sustainStart = 0;
  sample.sustainEnd = 1;
  LoadedModule loaded = Load(ModuleWith({sample}), 1);
  ASSERT_TRUE(loaded);
  const KSSSample& got = loaded->samples[0];
  EXPECT_EQ(got.length, 527);  // 100 x 5.2732277
  EXPECT_EQ(got.loopStart, 195);
  EXPECT_EQ(got.loopEnd, 527);
  EXPECT_EQ(got.sustainStart, 0);
  EXPECT_EQ(got.sustainEnd, 5);
}

// A fileC5Speed of -1 marks a sample that was not resampled. Two samples is the longest length
// left alone here; the tables above show three being resampled.
TEST(LoadITResampling, LeavesSamplesAloneUnlessAskedAndLowRateAndLongEnough) {
  const struct {
    const char* what;
    itwriter::Sample sample;
    int32_t resample;
  } cases[] = {
      {"not asked", RawSample({1, 2, 3}, 8363), 0},
      {"at the mix rate", RawSample({1, 2, 3}, 44100), 1},
      {"above it", RawSample({1, 2, 3}, 48000), 1},
      {"two samples", RawSample({1, 2}, 8363), 1},
      {"no rate at all", RawSample({1, 2, 3}, 0), 1},
  };
  for (const auto& c : cases) {
    LoadedModule loaded = Load(ModuleWith({c.sample}), c.resample);
    ASSERT_TRUE(loaded) << c.what;
    const KSSSample& sample = loaded->samples[0];
    EXPECT_EQ(sample.fileC5Speed, -1) << c.what;
    EXPECT_EQ(sample.c5Speed, static_cast<int32_t>(c.sample.c5Speed)) << c.what;
    EXPECT_EQ(sample.length, static_cast<int32_t>(c.sample.data.size())) << c.what;
  }
}

TEST(LoadIT, GivesTheModuleOneVoicePerMixerVoice) {
  LoadedModule loaded = Load(ModuleWith({RawSample({1, 2, 3}, 8363)}), 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->voiceCount, 32);
  EXPECT_EQ(loaded->voices[31].state, 0);  // the last record exists and starts free
  EXPECT_EQ(loaded->voicesInUse, 1);
}

}  // namespace
