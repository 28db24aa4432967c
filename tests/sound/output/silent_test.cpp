// The silent driver: the milliseconds one tick consumes, and its start-up failure.
#include <gtest/gtest.h>

#include <string>

#include "platform/timer.h"
#include "sound/output/drivers.h"
#include "sound/output/silent.h"

namespace {

TEST(SilentTick, AsksForTheWholeMillisecondsElapsedUpToFiveSeconds) {
  const int64_t frequency = 10000000;  // a 10 MHz counter
  const struct {
    int64_t ticks;
    int32_t ms;
  } cases[] = {
      {1009000, 100},      // 100.9 ms: the fraction is dropped
      {1000000, 100},
      {9999, 0},           // under a millisecond
      {0, 0},
      {50000000, 5000},    // exactly five seconds
      {70000000, 5000},    // a 7 s stall is made up by 5 s only
      {-10000, 0},         // a counter that ran backwards asks for nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SilentTickMilliseconds(123456789, 123456789 + c.ticks, frequency), c.ms) << c.ticks;
  }
}

TEST(SilentDriver, TimerThatCannotBeMadeIsAWarning) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(StartSilentDriver(OutputRequest{nullptr, nullptr, 0, 1000, 0, 1000, nullptr}),
            OUTPUT_FAILED);
  // The failed call is named as the platform names it (platform/timer.h).
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("Korvo Sound System: ") + PlatformSetTimerCall + " failed\n");
}

}  // namespace
