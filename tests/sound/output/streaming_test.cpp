// The streaming driver end to end over SDL's disk audio driver, which records exactly what the
// audio callback played, with a fake mixer writing a known byte sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "sound/kss.h"
#include "sound/output/devices.h"
#include "sound/output/drivers.h"
#include "sound/output/ring.h"

namespace {

class StreamingDriver : public testing::Test {
 protected:
  void SetUp() override {
    scratch = MakeScratchDirectory();
    setenv("XDG_STATE_HOME", scratch.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", CapturePath().c_str(), 1);
    mixed.clear();
    mixed.reserve(1 << 20);
    callLengths.clear();
    callLengths.reserve(1 << 12);
    KSS_LastError = KSS_ERROR_NONE;
  }
  std::string CapturePath() const { return scratch + "/capture.raw"; }
  std::string LogPath() const { return scratch + "/emberbox/logfile.txt"; }

  // Runs on the refill thread; read only after the driver has stopped (and joined it).
  static void SequenceMixer(int32_t byteCount, void* buffer) {
    callLengths.push_back(byteCount);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < byteCount; ++i) {
      // 1..127: never a silence byte of either width.
      out[i] = static_cast<uint8_t>(mixed.size() % 127 + 1);
      mixed.push_back(out[i]);
    }
  }

  // A start on the given devices with the fake mixer.
  static int32_t Start(const DeviceEntry* devices, int32_t device, int32_t frequency,
                       int32_t format, int32_t bufferMs) {
    return StartStreamingDriver(
        OutputRequest{nullptr, devices, device, frequency, format, bufferMs, SequenceMixer});
  }

  static inline std::vector<uint8_t> mixed;
  static inline std::vector<int32_t> callLengths;
  std::string scratch;
  char defaultDeviceName[32] = "System audio output device";
  DeviceEntry defaultDevice{defaultDeviceName, nullptr, nullptr};
};

TEST_F(StreamingDriver, ParametersOutOfRangeAreRefusedBeforeAnythingIsTouched) {
  // No device list at all: a driver that got past the checks would find no device.
  const int32_t cases[][3] = {{1023, 3, 1000}, {44100, 4, 1000}, {44100, 3, 199}};
  for (const auto& c : cases) {
    EXPECT_EQ(Start(nullptr, 0, c[0], c[1], c[2]), OUTPUT_BAD_PARAMETERS)
        << c[0] << " Hz, format " << c[1] << ", " << c[2] << " ms";
  }
  EXPECT_EQ(KSS_LastError, KSS_ERROR_NONE) << "the front door sets its own code";
  EXPECT_FALSE(FileExists(LogPath())) << "nothing was logged";
  EXPECT_FALSE(FileExists(CapturePath())) << "no device was opened";
}

TEST_F(StreamingDriver, DeviceIndexOutsideTheListFindsNoDevice) {
  EXPECT_EQ(Start(&defaultDevice, 1, 44100, 3, 1000), OUTPUT_NO_DEVICE);
  EXPECT_EQ(Start(&defaultDevice, -1, 44100, 3, 1000), OUTPUT_NO_DEVICE);
  EXPECT_FALSE(FileExists(CapturePath()));
}

TEST_F(StreamingDriver, FailingPlatformCallIsNamedInAWarning) {
  setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Start(&defaultDevice, 0, 44100, 3, 1000), OUTPUT_FAILED);
  std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_EQ(KSS_LastError, KSS_ERROR_NONE) << "the front door sets its own code";
  EXPECT_NE(warning.find("Korvo Sound System: SDL_InitSubSystem() failed ("), std::string::npos)
      << warning;
  // A failed start leaves nothing running: the next one succeeds.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  ASSERT_EQ(Start(&defaultDevice, 0, 44100, 3, 1000), OUTPUT_STARTED);
  EXPECT_EQ(StopStreamingDriver(), 1);
}

// After one buffer of silence the device plays the mixer's bytes in the order they were mixed.
// SDL's disk driver also records the silence a device plays in the moment before it is unpaused.
TEST_F(StreamingDriver, PlaysOneBufferOfSilenceThenTheMix) {
  struct {
    int32_t frequency, format, bufferMs;
    uint8_t silence;
  } cases[] = {{22050, 3, 200, 0}, {11025, 0, 300, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    mixed.clear();
    callLengths.clear();
    ASSERT_EQ(Start(&defaultDevice, 0, c.frequency, c.format, c.bufferMs), OUTPUT_STARTED);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    ASSERT_EQ(StopStreamingDriver(), 1);

    StreamGeometry geometry =
        StreamGeometryOf(StreamFormatOf(c.format, c.frequency), c.bufferMs);
    size_t ringBytes = static_cast<size_t>(geometry.bufferBytes);
    std::vector<uint8_t> captured = ReadBytes(CapturePath());
    ASSERT_GT(mixed.size(), 2 * ringBytes) << "the refill thread kept up";
    // The ring's silence, after whatever the device played before it was unpaused.
    size_t silence = 0;
    while (silence < captured.size() && captured[silence] == c.silence) ++silence;
    EXPECT_GE(silence, ringBytes);
    EXPECT_LT(silence, ringBytes + 8192);
    // Everything mixed up to the last buffer length has been played.
    size_t audible = mixed.size() - ringBytes;
    ASSERT_GE(captured.size(), silence + audible);
    for (size_t i = 0; i < audible; ++i) ASSERT_EQ(captured[silence + i], mixed[i]) << i;
    for (int32_t length : callLengths) EXPECT_EQ(length % 8, 0);
  }
}

}  // namespace
