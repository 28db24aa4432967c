// The silent driver on a real window: its timer ticks through the window's message loop and
// consumes the mixer's output at the pace of the wall clock.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/window_messages.h"
#include "scratch_dir.h"
#include "sound/api.h"
#include "sound/kss.h"
#include "sound/output/drivers.h"
#include "tests/support/itwriter/it_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

class SilentDriverWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PlatformOpenWindowSystem(), 1);
    ASSERT_EQ(PlatformRegisterWindowClass("KSSSilentTest", PlatformDefaultWindowProc, nullptr), 1);
    window = PlatformCreateWindow("KSSSilentTest", "silent", 0, 0, 64, 64, {24, 16, 1});
    ASSERT_NE(window, nullptr);
    requests.clear();
  }
  void TearDown() override {
    if (window) PlatformDestroyWindow(window);
    PlatformCloseWindowSystem();
  }

  // Dispatches the window's messages until the given time has passed.
  void RunLoopFor(Clock::duration length) {
    Clock::time_point end = Clock::now() + length;
    PlatformMessage message;
    while (Clock::now() < end && PlatformGetMessage(window, &message) == 1) {
      PlatformTranslateMessage(&message);
      PlatformDispatchMessage(&message);
    }
  }

  // Dispatches messages up to and including the next timer tick.
  void RunLoopForOneTick() {
    PlatformMessage message;
    while (PlatformGetMessage(window, &message) == 1) {
      PlatformDispatchMessage(&message);
      if (message.message == PLATFORM_WM_TIMER) return;
    }
  }

  static void CountingMixer(int32_t byteCount, void* buffer) {
    EXPECT_NE(buffer, nullptr);
    requests.push_back(byteCount);
  }
  // The silent driver on the test's window with the counting mixer.
  int32_t Start() {
    return StartSilentDriver(OutputRequest{window, nullptr, 0, 1000, 0, 1000, CountingMixer});
  }
  static int32_t Total() { return std::accumulate(requests.begin(), requests.end(), 0); }

  static inline std::vector<int32_t> requests;
  PlatformWindow* window = nullptr;
};

TEST_F(SilentDriverWindow, ConsumesTheMillisecondsThatPassed) {
  Clock::time_point start = Clock::now();
  ASSERT_EQ(Start(), OUTPUT_STARTED);
  RunLoopFor(std::chrono::seconds(3));
  int32_t wallMs = static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  ASSERT_EQ(StopSilentDriver(), 1);

  int32_t ticks = static_cast<int32_t>(requests.size());
  EXPECT_GE(ticks, 27);
  EXPECT_LE(ticks, 31);
  // Each tick drops under a millisecond, and the time since the last tick is not asked for yet.
  EXPECT_LE(Total(), wallMs);
  EXPECT_GE(Total(), wallMs - ticks - 110);
  for (int32_t ms : requests) EXPECT_LE(ms, 150) << "ticks come about every 100 ms";

  testing::internal::CaptureStderr();
  EXPECT_EQ(StopSilentDriver(), 0) << "no timer runs any more";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Korvo Sound System: PlatformKillTimer() failed\n");
}

TEST_F(SilentDriverWindow, StallOfSevenSecondsIsMadeUpByFiveOnly) {
  ASSERT_EQ(Start(), OUTPUT_STARTED);
  RunLoopFor(std::chrono::milliseconds(350));
  size_t before = requests.size();
  ASSERT_GE(before, 2u);
  std::this_thread::sleep_for(std::chrono::seconds(7));  // the window's thread is busy
  RunLoopFor(std::chrono::milliseconds(250));
  ASSERT_EQ(StopSilentDriver(), 1);
  ASSERT_GT(requests.size(), before);
  EXPECT_EQ(requests[before], 5000);
  for (size_t i = before + 1; i < requests.size(); ++i) EXPECT_LE(requests[i], 150) << i;
}

// A silent song of one 200-row pattern at speed 3 and tempo 125: a tick is 20 ms (20 frames at
// the silent driver's 1000 Hz), so the song runs 12 s before it would restart.
std::vector<uint8_t> SlowSong() {
  itwriter::Module module = itwriter::TinyModule();
  module.speed = 3;
  module.tempo = 125;
  module.patterns[0] = itwriter::Pattern(200);
  return itwriter::WriteModule(module);
}

int32_t TicksPlayed(const KSSModule* module) {
  return module->currentRow * module->speed + module->currentTick + 1;
}

TEST_F(SilentDriverWindow, KeepsTheModuleInRealTimeThroughTheFrontDoor) {
  std::string scratch = MakeScratchDirectory();
  setenv("XDG_STATE_HOME", scratch.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  ASSERT_EQ(KSS_SetDevice(0), 1);
  ASSERT_EQ(KSS_PreInit(300, 1000, 1, 2048), 1);
  ASSERT_EQ(KSS_Init(window, KSS_FORMAT_16BIT_STEREO, 44100, 32), 1);
  EXPECT_EQ(KSS_MixerRate(), 1000) << "the caller's format and rate do not apply";
  std::vector<uint8_t> song = SlowSong();
  KSSModule* module = KSS_LoadIT(song.data(), static_cast<int32_t>(song.size()), 0);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(KSS_PlayModule(module), 1);

  Clock::time_point start = Clock::now();
  RunLoopFor(std::chrono::seconds(3));
  int32_t wallMs = static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  int32_t ticks = TicksPlayed(module);
  // Behind by at most the period not yet consumed and under a millisecond per 100 ms period;
  // ahead by at most the tick being handed out.
  int32_t periods = wallMs / 100 + 1;
  EXPECT_LE(ticks, wallMs / 20 + 1);
  EXPECT_GE(ticks, (wallMs - 100 - periods) / 20) << wallMs << " ms";

  std::this_thread::sleep_for(std::chrono::seconds(7));  // the window's thread is busy
  RunLoopForOneTick();
  EXPECT_EQ(TicksPlayed(module) - ticks, 5000 / 20) << "a stall is made up by 5 s only";
  EXPECT_EQ(module->currentOrder, 0);
  EXPECT_EQ(KSS_Shutdown(), 1);
}

}  // namespace
