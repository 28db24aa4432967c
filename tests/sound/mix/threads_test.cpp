// The mixer between two threads: a driver's thread that calls KSS_Mix without pause, as the
// refill thread does from the moment the driver starts (before the mixer is set up), and the
// main thread setting up, playing, starting sound effects, polling the order, stopping and
// releasing. Under ThreadSanitizer (label "threaded") any access outside the lock is reported.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "sound/api.h"
#include "sound/it_loader.h"
#include "sound/kss.h"
#include "tests/support/song/song.h"

namespace {

using songtest::Beep;

constexpr int32_t kPullBytes = 400;  // 100 frames of 16-bit stereo, a ninth of a tick

class DriverThread {
 public:
  DriverThread() : thread_([this] { Run(); }) {}
  ~DriverThread() { Stop(); }

  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // Stops calling without telling anyone when the last call ended, as a killed timer does.
  void StopCalling() { stop_.store(true, std::memory_order_relaxed); }
  bool heardSound() const { return heard_.load(); }
  int pulls() const { return pulls_.load(); }

 private:
  void Run() {
    std::vector<uint8_t> buffer(kPullBytes);
    while (!stop_.load(std::memory_order_relaxed)) {
      std::memset(buffer.data(), 0, buffer.size());
      KSS_Mix(kPullBytes, buffer.data());
      for (uint8_t byte : buffer) {
        if (byte != 0) {
          heard_.store(true);
          break;
        }
      }
      pulls_.fetch_add(1);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<bool> heard_{false};
  std::atomic<int> pulls_{0};
  std::thread thread_;
};

void WaitForPulls(const DriverThread& driver, int more) {
  const int target = driver.pulls() + more;
  while (driver.pulls() < target) std::this_thread::yield();
}

TEST(MixerThreads, DriverThreadMixesThroughSetUpPlaybackSoundEffectsStopAndRelease) {
  KSS_MixerRelease();
  DriverThread driver;
  WaitForPulls(driver, 10);  // mixing before anything is set up
  KSS_MixerPreInit(300, 1, 2048);
  ASSERT_EQ(KSS_MixerSetup(KSS_FORMAT_16BIT_STEREO, 44100, 32), 1);
  const std::vector<uint8_t> image = itwriter::WriteModule(songtest::OnePattern());
  KSSModule* module = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
  ASSERT_NE(module, nullptr);
  module->mixVolume = 50;
  ASSERT_EQ(KSS_PlayModule(module), 1);
  for (int i = 0; i < 200; ++i) {
    EXPECT_GE(KSS_PlaySample(Beep().data(), 8, 1925, 22050, 10, 0), 1);
    // The order is polled as the application does while the music starts: 0, or for a moment
    // the end marker's order 1 as the song restarts.
    const int32_t order =
        std::atomic_ref<int32_t>(module->currentOrder).load(std::memory_order_relaxed);
    EXPECT_TRUE(order == 0 || order == 1) << order;
    if (i % 50 == 49) {
      EXPECT_EQ(KSS_StopModule(), 1);
      WaitForPulls(driver, 2);
      EXPECT_EQ(KSS_PlayModule(module), 1);
    }
    WaitForPulls(driver, 1);
  }
  EXPECT_TRUE(driver.heardSound());
  // The shutdown's order with the silent driver: its timer is killed (a tick may still be under
  // way), the music stopped, a pause, the mixer released. Nothing but the mixer's own lock
  // orders the last call before the release.
  driver.StopCalling();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  KSS_MixerStop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  KSS_MixerRelease();
  driver.Stop();
  ReleaseModule(module);
}

}  // namespace
