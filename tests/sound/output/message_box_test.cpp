// The sound system's message boxes (shown on standard error in tests).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "sound/output/drivers.h"

namespace {

TEST(SoundMessageBoxes, WarningIsFormattedAndReturns) {
  testing::internal::CaptureStderr();
  // Reaching the next line is itself the proof that a warning returns, unlike a fatal error.
  ShowWarning("%s() failed (%d)", "Play", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Korvo Sound System: Play() failed (7)\n");
}

TEST(SoundMessageBoxes, LongTextIsCutAtTheBufferSize) {
  std::string longText(5000, 'x');
  testing::internal::CaptureStderr();
  ShowWarning("%s", longText.c_str());
  std::string shown = testing::internal::GetCapturedStderr();
  // Only the formatted text is limited: 999 of the 5000 characters survive, while the title before
  // them and the newline after them come on top.
  EXPECT_EQ(shown, "Korvo Sound System: " + std::string(999, 'x') + "\n");
}

#if GTEST_HAS_DEATH_TEST  // how the program ends is watched from a child process
TEST(SoundMessageBoxesDeathTest, FatalErrorEndsTheProcessWithCode1FromAnyThread) {
  EXPECT_EXIT(ShowFatalError("KSS error - %s", "invalid event"), testing::ExitedWithCode(1),
              "Fatal Error!!: KSS error - invalid event");
  // The join keeps the child alive until the thread's call ends the process; without it,
  // destroying the joinable thread would call std::terminate and spoil the exit code.
  EXPECT_EXIT(
      {
        std::thread refill([] { ShowFatalError("KSS error - from a thread"); });
        refill.join();
      },
      testing::ExitedWithCode(1), "Fatal Error!!: KSS error - from a thread");
}

#endif  // GTEST_HAS_DEATH_TEST

}  // namespace
