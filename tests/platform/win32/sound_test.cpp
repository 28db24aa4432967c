// The sound system on DirectSound under Wine: the devices it lists, and the streaming driver's
// looping buffer refilled at the pace of playback, in multiples of 8 bytes, until it stops.
// Both need an audio server for Wine to talk to; without one DirectSound lists no device and
// the cases are skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sound/kss.h"
#include "sound/kss_drivers.h"
#include "sound/output/devices.h"
#include "sound/output/drivers.h"

#include <windows.h>

namespace {

struct Device {
  std::string description;
  std::string openName;  // empty for the primary sound driver, which has no GUID
  bool named;
};

std::vector<Device> ListedDevices() {
  std::vector<Device> devices;
  for (const DeviceEntry* entry = deviceList; entry; entry = entry->next) {
    devices.push_back({entry->description, entry->openName ? entry->openName : "",
                       entry->openName != nullptr});
  }
  return devices;
}

TEST(DirectSoundDevices, PrimaryDriverFirstWithoutAGuidTheOthersByGuid) {
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  std::vector<Device> devices = ListedDevices();
  for (const Device& device : devices) {
    std::printf("device: %s%s%s\n", device.description.c_str(), device.named ? " " : "",
                device.openName.c_str());
  }
  if (devices.empty()) GTEST_SKIP() << "no audio server: DirectSound lists no device";
  EXPECT_EQ(KSS_GetDeviceCount(), static_cast<int32_t>(devices.size()) + 1);
  EXPECT_STREQ(KSS_GetDeviceName(0), "No Sound");
  EXPECT_EQ(KSS_GetDefaultDevice(), 1);
  EXPECT_EQ(devices[0].description, "Primary Sound Driver");
  EXPECT_FALSE(devices[0].named);
  for (size_t i = 1; i < devices.size(); i++) {
    ASSERT_TRUE(devices[i].named) << devices[i].description;
    EXPECT_EQ(devices[i].openName.size(), 38u) << devices[i].openName;
    EXPECT_EQ(devices[i].openName.front(), '{');
    EXPECT_EQ(devices[i].openName.back(), '}');
  }
}

class StreamingDriver : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KSS_EnumerateDevices(), 1);
    if (KSS_GetDeviceCount() < 2) GTEST_SKIP() << "no audio server: nothing to stream to";
    mixed = 0;
    lengths.clear();
    lengths.reserve(4096);
  }

  // Runs on the streaming thread; read only after the driver has stopped.
  static void CountingMixer(int32_t byteCount, void* buffer) {
    std::memset(buffer, 0, static_cast<size_t>(byteCount));
    mixed += byteCount;
    lengths.push_back(byteCount);
  }
  static inline int64_t mixed = 0;
  static inline std::vector<int32_t> lengths;
};

TEST_F(StreamingDriver, RefillsWhatWasPlayedAtThePaceOfPlaybackUntilStopped) {
  const int32_t bytesPerSecond = 44100 * 4;
  // Any top-level window serves to share the device with.
  PlatformWindow* window = reinterpret_cast<PlatformWindow*>(GetDesktopWindow());
  for (int32_t device = 0; device < KSS_GetDeviceCount() - 1; device++) {
    SCOPED_TRACE(KSS_GetDeviceName(device + 1));
    mixed = 0;
    lengths.clear();
    ASSERT_EQ(StartStreamingDriver(
                  OutputRequest{window, deviceList, device, 44100, 3, 400, CountingMixer}),
              OUTPUT_STARTED);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_EQ(StopStreamingDriver(), 1);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Playback ran from the start to the stop, less the last buffer length's wait.
    double played = (seconds - 0.4) * bytesPerSecond;
    std::printf("%s: mixed %lld bytes in %.2f s of playback, %zu refills (%.2f x real time)\n",
                KSS_GetDeviceName(device + 1), static_cast<long long>(mixed), seconds - 0.4,
                lengths.size(), mixed / played);
    EXPECT_GT(mixed, played * 0.7);
    EXPECT_LT(mixed, played * 1.3 + 0.4 * bytesPerSecond);
    for (int32_t length : lengths) ASSERT_EQ(length % 8, 0);
    // Four parts of 100 ms: about ten wake-ups a second, each one or two refills.
    EXPECT_GE(lengths.size(), 12u);
  }
}

}  // namespace
