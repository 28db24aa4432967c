// The clock, the exit routine and the render window's message handler.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/message_handler.h"
#include "services/clock.h"
#include "services/exit.h"
#include "engine/k3d.h"
#include "platform/window_messages.h"

namespace {

// Checks the elapsed time, the choice of what to tear down, the way the process ends and the
// messages that ask for that end. The exit routine and the message handler work through globals,
// which the tests set beforehand or read afterwards. The exit tests run in a child process and
// match all it writes to standard error, so both the text and its order count.
TEST(ElapsedSeconds, CountsRealTimeFromTheStart) {
  ASSERT_EQ(StartApplicationClock(), 1);
  auto before = std::chrono::steady_clock::now();
  long double first = ElapsedSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  long double second = ElapsedSeconds();
  auto after = std::chrono::steady_clock::now();

  EXPECT_GE(first, 0.0L);
  // sleep_for waits at least the time asked, so a busy machine can only lengthen the gap, not
  // break this bound.
  EXPECT_GE(second - first, 0.050L);
  // Never more than the time that passed around the two readings.
  long double outside = std::chrono::duration<long double>(after - before).count();
  EXPECT_LE(second - first, outside + 1e-3L);
}

// Each flag decides its own half of the teardown, so all four combinations are tried, sound
// without the engine included.
TEST(ChooseTeardown, FollowsTheRunningFlags) {
  struct Case {
    int32_t flags;
    bool sound, engine;
  };
  for (Case c :
       {Case{0, false, false}, Case{RUNNING_ENGINE, false, true},
        Case{RUNNING_ENGINE | RUNNING_SOUND, true, true}, Case{RUNNING_SOUND, true, false}}) {
    Teardown teardown = ChooseTeardown(c.flags);
    EXPECT_EQ(teardown.shutDownSound, c.sound) << c.flags;
    EXPECT_EQ(teardown.killEngine, c.engine) << c.flags;
  }
}

#if GTEST_HAS_DEATH_TEST  // how the program ends is watched from a child process
// An engine that says on standard error when it is killed and deleted.
class NoisyEngine : public K3DInstance {
 public:
  int32_t Kill() override {
    std::fputs("engine killed\n", stderr);
    return 1;
  }
  ~NoisyEngine() override { std::fputs("engine deleted\n", stderr); }
};

// Called inside EXPECT_EXIT's child process, so the globals set here don't reach the other tests.
void ExitWith(int32_t flags, const char* message) {
  RunningFlags = flags;
  EngineInstance = new NoisyEngine;
  ExitApplication(message);
}

TEST(ExitApplication, AFatalErrorKillsTheRunningEngineThenShowsItsMessage) {
  EXPECT_EXIT(ExitWith(RUNNING_ENGINE | RUNNING_SOUND, "Could not load KSS IT module"),
              testing::ExitedWithCode(1),
              "^engine killed\nengine deleted\nKorvo Umbra Nox Demo Error: Could not load KSS IT "
              "module\n$");
}

TEST(ExitApplication, BeforeTheEngineRunsNothingIsTornDown) {
  // An engine object exists here too, but with flags 0 neither its Kill nor its destructor may
  // print.
  EXPECT_EXIT(ExitWith(0, "Could not initialise K3D instance"), testing::ExitedWithCode(1),
              "^Korvo Umbra Nox Demo Error: Could not initialise K3D instance\n$");
}

TEST(ExitApplication, TheQuietEndExitsWithZeroAndNoMessage) {
  EXPECT_EXIT(ExitWith(RUNNING_ENGINE, nullptr), testing::ExitedWithCode(0),
              "^engine killed\nengine deleted\n$");
}

#endif  // GTEST_HAS_DEATH_TEST

// Code 27 counts only as a character: the same value in a key-down message leaves the flag at 0.
TEST(ApplicationMessageHandler, EscapeAndTheCloseRequestEndTheShowOtherKeysNothing) {
  struct Case {
    uint32_t message;
    uintptr_t wParam;
    int32_t ends;
  };
  for (Case c : {Case{PLATFORM_WM_CHAR, 'a', 0}, Case{PLATFORM_WM_CHAR, 13, 0},
                 Case{PLATFORM_WM_KEYDOWN, 27, 0}, Case{PLATFORM_WM_CHAR, 27, 1},
                 Case{PLATFORM_WM_CLOSE, 0, 1}}) {
    // The flag is global, so a case that sets it would otherwise show in the next one.
    EscapePressed = 0;
    EXPECT_EQ(ApplicationMessageHandler(nullptr, c.message, c.wParam, 0), 0);
    EXPECT_EQ(EscapePressed.load(), c.ends) << c.message << " " << c.wParam;
  }
}

}  // namespace
