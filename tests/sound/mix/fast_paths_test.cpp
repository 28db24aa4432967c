// The mixer's fast paths against the plain definitions they replace, computed here in the same
// run: the output conversion (packed eight or sixteen values at a time), the voice loops (the
// unrolled plain one entered part-way, and the vector ones this machine has), and both
// filters in one pass. Whole songs are converted tick by tick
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
#include "sound/codes/codes.h"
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

// The voice loops this machine can run: the plain one and the vector ones up to the best.
std::vector<int32_t> VoiceLoops() {
  std::vector<int32_t> loops;
  for (int32_t loop = kss::kVoiceLoopPlain; loop <= kss::BestVoiceLoop(); ++loop) {
    loops.push_back(loop);
  }
  return loops;
}

constexpr int64_t kOne = int64_t{1} << 32;  // one sample, in 32.32

// Every loop, every frame count of a run and where it starts (so every way into and out of
// the groups of frames), against the definition: mono and stereo, 8- and 16-bit samples, up
// and down, at steps below, inside and beyond what one window of the vector loops holds,
// in the middle of a sample and up against its end (where the last window is read shifted),
// into a chunk that earlier voices filled (added to) or that none did yet (stored).
TEST_F(MixerFastPaths, VoiceLoopsEqualThePlainOneForEveryEntry) {
  std::mt19937 random(11);
  std::vector<uint8_t> data(4096);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  const struct {
    int64_t step;
    int32_t sampleBytes;  // short samples have no whole window for the vector loops
  } shapes[] = {
      {kOne / 5 + 17, 4096},        {kOne - 1, 4096},      {kOne, 4096},
      {kOne + kOne / 3, 4096},      {2 * kOne + 12345, 4096},  // the 8-bit wide window's edge
      {2 * kOne + kOne / 7, 4096},  {3 * kOne - 5, 4096},  {5 * kOne + 99, 4096},
      {7 * kOne, 4096},             {0, 4096},             {kOne / 9, 15},
      {kOne / 9, 31},
  };
  struct Gains {
    int32_t finalVolume, left, right;
  };
  const Gains gains[] = {{200, 143, 77}, {255, 255, 0}, {1, 0, 1}, {0, 0, 0}};
  for (int32_t format : {KSS_FORMAT_8BIT_MONO, KSS_FORMAT_16BIT_STEREO}) {
    Start(format, 1);
    const bool stereo = format == KSS_FORMAT_16BIT_STEREO;
    const int32_t width = stereo ? 2 : 1;
    for (int32_t loop : VoiceLoops()) {
      mixer.voiceLoop = loop;
      for (int32_t sampleFlags : {0, 2}) {
        for (const auto& shape : shapes) {
          const int32_t length = shape.sampleBytes / (sampleFlags ? 2 : 1);
          const int64_t last = (int64_t{length} << 32) - 1;  // the last position in the sample
          for (int32_t direction : {0, 1}) {
            for (bool nearEnd : {false, true}) {
              for (int32_t count = 1; count <= 41; ++count) {
                // The run stays clear of the loop's end (the voice wraps once the next step
                // would reach it), so the plain loop needs no loop rules.
                const int64_t span = shape.step * count;
                if (span > last - kOne / 2) break;
                int64_t position = nearEnd ? last - kOne / 3 : last / 2;
                if (direction == 0) position = std::min(position, last - span - 7);
                if (direction == 1) position = std::max(position, span + 7);
                for (const Gains& g : gains) {
                  for (bool filled : {true, false}) {
                    KSSVoice voice{};
                    voice.state = 1;
                    voice.sampleData = data.data();
                    voice.sampleFlags = sampleFlags | 0x10;  // a loop over all of the data
                    voice.sampleLength = length;
                    voice.loopStart = 0;
                    voice.loopEnd = length;
                    if (direction == 1) voice.sampleFlags |= 0x40;  // ping-pong: keeps going down
                    voice.direction = direction;
                    voice.position = position;
                    voice.step = shape.step;
                    voice.finalVolume = g.finalVolume;
                    voice.leftGain = g.left;
                    voice.rightGain = g.right;
                    std::vector<int32_t> fast(2 * 48), plain(2 * 48);
                    for (size_t i = 0; i < fast.size(); ++i) {
                      fast[i] = plain[i] = static_cast<int32_t>(i) * 1000 - 7;
                    }
                    // A chunk nothing was mixed into yet holds anything: the voice stores.
                    if (!filled) std::fill_n(plain.begin() + 2, count * width, 0);
                    KSSVoice copy = voice;
                    kss::MixTarget target{fast.data() + 2, filled ? count : 0};
                    kss::MixVoice(&mixer, &voice, &target, count);
                    if (g.finalVolume != 0) {
                      PlainVoiceMix(copy, stereo, plain.data() + 2, count);
                    } else {
                      // A silent voice writes nothing and leaves the frames to be cleared.
                      std::copy_n(fast.begin() + 2, count * width, plain.begin() + 2);
                    }
                    ASSERT_EQ(fast, plain)
                        << "loop " << loop << ", format " << format << ", flags "
                        << sampleFlags << ", step " << shape.step << ", bytes "
                        << shape.sampleBytes << ", direction " << direction << ", near end "
                        << nearEnd << ", count " << count << ", gains " << g.left << "/"
                        << g.right << ", filled " << filled;
                    const int64_t moved = shape.step * count;
                    EXPECT_EQ(voice.position, copy.position + (direction ? -moved : moved));
                    EXPECT_EQ(target.filled, g.finalVolume != 0 || filled ? count : 0);
                  }
                }
              }
            }
          }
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

std::vector<uint8_t> ReadSong(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each song to its first restart, in every format, through each voice loop: the same bytes as
// through the plain one (the runs split at loop ends, ping-pong turns and sample ends, the
// first voice of a tick storing into a chunk of the ring that holds an earlier tick's values).
TEST_F(MixerFastPaths, WholeSongsMixAlikeThroughEveryVoiceLoop) {
  for (const std::string& path : Songs()) {
    const std::vector<uint8_t> image = ReadSong(path);
    ASSERT_FALSE(image.empty()) << path;
    for (int32_t format : {KSS_FORMAT_8BIT_MONO, KSS_FORMAT_16BIT_MONO, KSS_FORMAT_8BIT_STEREO,
                           KSS_FORMAT_16BIT_STEREO}) {
      std::vector<uint8_t> plain;
      for (int32_t loop : VoiceLoops()) {
        Start(format, 1);
        mixer.voiceLoop = loop;
        KSSModule* module = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
        ASSERT_NE(module, nullptr) << path;
        KSS_PlayModule(module);
        std::vector<uint8_t> out;
        const int32_t frameBytes = kss::DecodeFormat(format).frameBytes;
        std::vector<uint8_t> block(static_cast<size_t>(997) * frameBytes);
        while (KSS_MixerSongRestarts() == 0 && out.size() < size_t{600} * 44100 * frameBytes) {
          KSS_Mix(static_cast<int32_t>(block.size()), block.data());
          out.insert(out.end(), block.begin(), block.end());
        }
        KSS_StopModule();
        ReleaseModule(module);
        if (loop == kss::kVoiceLoopPlain) {
          plain = std::move(out);
        } else {
          ASSERT_EQ(out, plain) << path << ", format " << format << ", loop " << loop;
        }
      }
    }
  }
}

// Every tick of each song (to its first restart) through KSS_Mix, against the plain
// conversion of that tick's chunk; the first frame of a tick is asked for alone, so the rest
// of it starts at an odd place in both the chunk and the output.
TEST_F(MixerFastPaths, WholeSongsConvertExactlyAsThePlainConversionDoes) {
  for (const std::string& path : Songs()) {
    const std::vector<uint8_t> image = ReadSong(path);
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
