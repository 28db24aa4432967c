// Modules written by other trackers load, and their compressed samples decode to sound rather
// than noise (the delta form is chosen by version: CarryNNA.it claims 0x216, a 2.14 patch level).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sound/it_loader.h"
#include "sound/kss.h"

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  FILE* file = std::fopen(path.string().c_str(), "rb");
  if (!file) return {};
  size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  bytes.resize(got);
  return bytes;
}

// Mean step between neighbouring values relative to the mean magnitude: small for sampled
// sound, near 1 or above for noise.
double Roughness(const KSSSample& sample) {
  double magnitude = 0, steps = 0;
  int32_t previous = 0;
  for (int32_t i = 0; i < sample.length; ++i) {
    int32_t value = (sample.flags & 2) ? static_cast<const int16_t*>(sample.data)[i]
                                       : static_cast<const int8_t*>(sample.data)[i] * 256;
    magnitude += std::abs(value);
    steps += std::abs(value - previous);
    previous = value;
  }
  return steps / (magnitude + 1);
}

TEST(LoadIT, LoadsModulesOfOtherTrackers) {
  const std::filesystem::path corpus = ITCORPUS;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int loaded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".it") continue;
    std::vector<uint8_t> image = ReadFile(entry.path());
    KSSModule* module = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
    EXPECT_EQ(KSS_LastError, KSS_ERROR_NONE) << entry.path();
    if (module && entry.path().filename() == "CarryNNA.it") {
      for (int32_t i = 0; i < module->sampleCount; ++i) {
        EXPECT_LT(Roughness(module->samples[i]), 0.1) << "sample " << i;
      }
    }
    loaded += module != nullptr;
    ReleaseModule(module);
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
