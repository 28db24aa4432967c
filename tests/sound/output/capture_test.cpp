// A real capture: the show's song through the front door and the streaming driver into SDL's
// disk audio driver, compared byte for byte with what kss-render makes of it offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "sound/kss.h"

namespace {

constexpr size_t kBytesPerSecond = 44100 * 4;  // 16-bit stereo
constexpr size_t kRingBytes = kBytesPerSecond;  // 1000 ms: ten parts of 17640 bytes

std::vector<uint8_t> CaptureSong(const std::string& scratch, int32_t seconds) {
  std::string capture = scratch + "/capture.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  setenv("XDG_STATE_HOME", scratch.c_str(), 1);
  std::vector<uint8_t> song = ReadBytes(SONG_MODULE);
  EXPECT_FALSE(song.empty());
  EXPECT_EQ(KSS_EnumerateDevices(), 1);
  EXPECT_EQ(KSS_GetDeviceCount(), 2);
  EXPECT_EQ(KSS_SetDevice(1), 1);
  EXPECT_EQ(KSS_PreInit(300, 1000, 1, 2048), 1);
  EXPECT_EQ(KSS_Init(nullptr, KSS_FORMAT_16BIT_STEREO, 44100, 32), 1);
  KSSModule* module = KSS_LoadIT(song.data(), static_cast<int32_t>(song.size()), 0);
  EXPECT_NE(module, nullptr);
  EXPECT_EQ(KSS_PlayModule(module), 1);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  EXPECT_EQ(KSS_Shutdown(), 1);
  return ReadBytes(capture);
}

std::vector<uint8_t> RenderSong(const std::string& scratch, int32_t seconds) {
  std::string wav = scratch + "/render.wav";
  std::string command = std::string("'") + KSS_RENDER + "' '" + SONG_MODULE + "' '" + wav +
                        "' --seconds " + std::to_string(seconds) +
                        " --rate 44100 --format 3 --voices 32 > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint8_t> bytes = ReadBytes(wav);
  EXPECT_GT(bytes.size(), 44u);
  bytes.erase(bytes.begin(), bytes.begin() + std::min<size_t>(44, bytes.size()));  // the header
  return bytes;
}

// Where the song starts in the capture: the first frame from which the capture agrees with the
// render for `length` bytes. Before it lies the ring's buffer of silence, the silence the device
// played while still paused, and what the mixer gave before the song was started.
size_t FindSongStart(const std::vector<uint8_t>& captured, const std::vector<uint8_t>& rendered,
                     size_t from, size_t to, size_t length) {
  for (size_t at = from; at <= to && at + length <= captured.size(); at += 4) {
    if (std::memcmp(captured.data() + at, rendered.data(), length) == 0) return at;
  }
  return std::string::npos;
}

TEST(StreamingCapture, AfterTheBufferOfSilenceTheCaptureIsTheRenderByteForByte) {
  std::string scratch = MakeScratchDirectory();
  std::vector<uint8_t> captured = CaptureSong(scratch, 10);
  std::vector<uint8_t> rendered = RenderSong(scratch, 12);
  ASSERT_GT(captured.size(), 10 * kBytesPerSecond);

  const size_t compared = 8 * kBytesPerSecond;
  size_t start = FindSongStart(captured, rendered, kRingBytes, kRingBytes + kBytesPerSecond / 2,
                               compared);
  ASSERT_NE(start, std::string::npos) << "no 8 s stretch of the render in the capture";
  for (size_t i = 0; i < start; ++i) ASSERT_EQ(captured[i], 0) << "silence before the song, " << i;

  // The song goes on matching up to where the driver stopped; the device then plays silence.
  size_t matched = compared;
  while (start + matched < captured.size() && matched < rendered.size() &&
         captured[start + matched] == rendered[matched]) {
    ++matched;
  }
  EXPECT_GE(matched, static_cast<size_t>(8.5 * kBytesPerSecond));
  size_t stopped = start + matched;
  while (stopped % 4) --stopped;  // a song sample may happen to equal the silence
  size_t noise = 0;
  for (size_t i = stopped; i < captured.size(); ++i) noise += captured[i] != 0;
  EXPECT_EQ(noise, 0u) << "after the stop only silence, from " << stopped;
  std::printf("song starts at byte %zu (%zu after the ring's silence); %zu bytes of it match\n",
              start, start - kRingBytes, matched);
}

}  // namespace
