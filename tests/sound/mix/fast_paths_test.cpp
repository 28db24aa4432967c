// The mixer's fast paths against the plain definitions they replace, computed here in the same
// run: the output conversion (packed eight or sixteen values at a time), the unrolled voice
// loop (entered part-way), and both filters in one pass. Whole songs are converted tick by tick
// and compared with the plain conversion of each tick's chunk.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sound/api.h"
#include "sound/api_state.h"
#include "sound/filters.h"
#include "sound/it_loader.h"
#include "sound/kss.h"
#include "sound/mixer.h"
#include "sound/voices.h"

namespace {

kss::MixerState& mixer = *kss::PublicState();

int32_t Clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// One value at a time, as written in the mixer's contract.
void PlainConversion(const int32_t* values, uint8_t* out, int32_t count, bool sixteen,
                     bool feedback, int32_t shift) {
  for (int32_t i = 0; i < count; ++i) {
    int64_t v = values[i];
    if (sixteen) {
      if (feedback) v += static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8) >> shift;
      const int32_t sample = Clamp16(v);
      out[2 * i] = static_cast<uint8_t>(sample);
      out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    } else {
      if (feedback) v += (out[i] - 128) << (8 - shift);
      out[i] = static_cast<uint8_t>((Clamp16(v) + 32768) >> 8);
    }
  }
}

class MixerSetUp : public ::testing::Test {
 protected:
  void SetUp() override { Start(KSS_FORMAT_16BIT_STEREO, 1); }
  void TearDown() override { KSS_MixerRelease(); }
  static void Start(int32_t format, int32_t feedbackShift) {
    KSS_MixerPreInit(300, feedbackShift, 2048);
    ASSERT_EQ(KSS_MixerSetup(format, 44100, 32), 1);
  }
};

using MixerFastPaths = MixerSetUp;

TEST_F(MixerFastPaths, ConversionEqualsThePlainOneForEveryCountOffsetAndValue) {
  // The extremes stay far enough inside 32 bits that adding an old sample cannot overflow; a
  // chunk value of 256 voices at full gain is below 2^24.
  const int32_t edges[] = {-(1 << 30), -1 << 20, -32769, -32768,
                           -32767, -256, -129, -128, -1, 0, 1, 127, 128, 255, 256, 32766,
                           32767, 32768, 1 << 20, 1 << 30};
  std::mt19937 random(7);
  std::vector<int32_t> values(80);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = i < std::size(edges) ? edges[i] : static_cast<int32_t>(random() % 140000) - 70000;
  }
  for (int32_t shift = 1; shift <= 4; ++shift) {
    Start(KSS_FORMAT_16BIT_STEREO, shift);
    for (bool sixteen : {false, true}) {
      for (bool feedback : {false, true}) {
        for (int32_t count = 0; count <= 70; ++count) {
          for (int32_t offset = 0; offset < 4; ++offset) {
            std::vector<uint8_t> before(2 * 80 + 8);
            for (uint8_t& b : before) b = static_cast<uint8_t>(random());
            std::vector<uint8_t> fast = before, plain = before;
            const int32_t* in = values.data() + (count * 7) % 10;
            kss::ConvertChunk(&mixer, in, fast.data() + offset, count, sixteen, feedback);
            PlainConversion(in, plain.data() + offset, count, sixteen, feedback, shift);
            ASSERT_EQ(fast, plain) << (sixteen ? "16" : "8") << "-bit, feedback " << feedback
                                   << ", shift " << shift << ", count " << count
                                   << ", offset " << offset;
          }
        }
      }
    }
  }
}

// The voice loop as defined: one frame after another, the sample at the position's integer part.
void PlainVoiceMix(const KSSVoice& v, bool stereo, int32_t* out, int32_t count) {
  const auto& volume = mixer.tables->volume;
  const uint8_t* data = static_cast<const uint8_t*>(v.sampleData);
  int64_t position = v.position;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t index = position >> 32;
    const int32_t gains[2] = {stereo ? v.leftGain : v.finalVolume, v.rightGain};
    for (int32_t c = 0; c < (stereo ? 2 : 1); ++c) {
      const int32_t* row = volume[gains[c]];
      *out++ += (v.sampleFlags & 2) ? row[data[2 * index + 1]] + row[256 + data[2 * index]]
                                    : row[data[index]];
    }
    position += v.direction == 1 ? -v.step : v.step;
  }
}

TEST_F(MixerFastPaths, UnrolledVoiceLoopEqualsThePlainOneForEveryEntry) {
  std::mt19937 random(11);
  std::vector<uint8_t> data(4096);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (int32_t format : {KSS_FORMAT_8BIT_MONO, KSS_FORMAT_16BIT_STEREO}) {
    Start(format, 1);
    const bool stereo = format == KSS_FORMAT_16BIT_STEREO;
    for (int32_t sampleFlags : {0, 2}) {
      for (int32_t direction : {0, 1}) {
        for (int32_t count = 1; count <= 41; ++count) {
          KSSVoice voice{};
          voice.state = 1;
          voice.sampleData = data.data();
          voice.sampleFlags = sampleFlags | 0x10;  // a loop over all of the data
          voice.sampleLength = sampleFlags ? 2048 : 4096;
          voice.loopStart = 0;
          voice.loopEnd = voice.sampleLength;
          voice.direction = direction;
          voice.position = int64_t{1000} << 32 | 0x9000'0000u;
          voice.step = int64_t{1} << 32 | (0x4000'0000u + 12345u * count);
          voice.finalVolume = 200;
          voice.leftGain = 143;
          voice.rightGain = 77;
          std::vector<int32_t> fast(2 * 48), plain(2 * 48);
          for (size_t i = 0; i < fast.size(); ++i) fast[i] = plain[i] = static_cast<int32_t>(i);
          if (direction == 1) voice.sampleFlags |= 0x40;  // ping-pong keeps it going down
          KSSVoice copy = voice;
          kss::MixVoice(&mixer, &voice, fast.data() + 2, count);
          PlainVoiceMix(copy, stereo, plain.data() + 2, count);
          ASSERT_EQ(fast, plain) << "format " << format << ", flags " << sampleFlags
                                 << ", direction " << direction << ", count " << count;
        }
      }
    }
  }
}

// Each filter over each channel in turn, one whole pass after the other.
struct PlainFilters {
  int64_t lowOut[2] = {}, highIn[2] = {}, highOut[2] = {};
  void Run(int32_t* values, int32_t frames, int32_t channels, bool low, bool high) {
    for (int32_t c = 0; c < channels; ++c) {
      if (low) {
        for (int32_t i = c; i < frames * channels; i += channels) {
          lowOut[c] = (int64_t{values[i]} * mixer.lowPass.a + lowOut[c] * mixer.lowPass.b) >> 8;
          values[i] = static_cast<int32_t>(lowOut[c]);
        }
      }
      if (high) {
        for (int32_t i = c; i < frames * channels; i += channels) {
          const int64_t x = values[i];
          highOut[c] = ((x + highOut[c] - highIn[c]) * mixer.highPass.h) >> 8;
          highIn[c] = x;
          values[i] = static_cast<int32_t>(highOut[c]);
        }
      }
    }
  }
};

TEST_F(MixerFastPaths, FiltersInOnePassEqualEachFilterOnEachChannelInTurn) {
  std::mt19937 random(3);
  for (int32_t format : {KSS_FORMAT_16BIT_MONO, KSS_FORMAT_16BIT_STEREO}) {
    const int32_t channels = format == KSS_FORMAT_16BIT_STEREO ? 2 : 1;
    for (int32_t which = 1; which <= 3; ++which) {
      Start(format, 1);  // histories start from silence
      const bool low = which & 1, high = which & 2;
      kss::SetLowPassCutoff(&mixer, 700);
      kss::SetHighPassCutoff(&mixer, 3000);
      if (!low) kss::DisableLowPass(&mixer);
      if (!high) kss::DisableHighPass(&mixer);
      PlainFilters plain;
      for (int32_t frames : {882, 1, 417, 3445}) {  // histories carry from chunk to chunk
        std::vector<int32_t> values(static_cast<size_t>(frames) * channels);
        for (int32_t& v : values) v = static_cast<int32_t>(random() % 400001) - 200000;
        std::vector<int32_t> expected = values;
        kss::ApplyFilters(&mixer, values.data(), frames);
        plain.Run(expected.data(), frames, channels, low, high);
        ASSERT_EQ(values, expected) << channels << " channels, filters " << which
                                    << ", frames " << frames;
      }
    }
  }
}

std::vector<std::string> Songs() {
  std::vector<std::string> paths = {SONG_MODULE};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ITCORPUS, error)) {
    if (entry.path().extension() == ".it") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin() + 1, paths.end());
  return paths;
}

// Every tick of each song (to its first restart) through KSS_Mix, against the plain
// conversion of that tick's chunk; the first frame of a tick is asked for alone, so the rest
// of it starts at an odd place in both the chunk and the output.
TEST_F(MixerFastPaths, WholeSongsConvertExactlyAsThePlainConversionDoes) {
  for (const std::string& path : Songs()) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    ASSERT_FALSE(image.empty()) << path;
    for (int32_t format : {KSS_FORMAT_8BIT_MONO, KSS_FORMAT_16BIT_STEREO}) {
      Start(format, 1);
      const int32_t channels = (format & 2) ? 2 : 1, frameBytes = (format & 1 ? 2 : 1) * channels;
      KSSModule* module = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
      ASSERT_NE(module, nullptr) << path;
      KSS_PlayModule(module);
      int64_t frames = 0;
      for (int32_t tick = 0; KSS_MixerSongRestarts() == 0 && frames < 600 * 44100; ++tick) {
        const uint8_t silence = (format & 1) ? 0 : 128;
        std::vector<uint8_t> out(frameBytes, silence);
        KSS_Mix(frameBytes, out.data());
        const int32_t rest = KSS_MixerPendingFrames();
        out.resize(static_cast<size_t>(1 + rest) * frameBytes, silence);
        KSS_Mix(rest * frameBytes, out.data() + frameBytes);
        ASSERT_EQ(mixer.chunkFrames, 1 + rest);
        std::vector<uint8_t> expected(out.size(), silence);
        PlainConversion(mixer.chunk, expected.data(), mixer.chunkFrames * channels, format & 1,
                        false, 1);
        ASSERT_EQ(out, expected) << path << ", format " << format << ", tick " << tick;
        frames += 1 + rest;
      }
      KSS_StopModule();
      ReleaseModule(module);
    }
  }
}

}  // namespace
