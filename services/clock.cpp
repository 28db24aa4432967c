// The application clock over the platform's high-resolution counter.
#include "services/clock.h"

#include "platform/clock.h"

static int64_t counterFrequency = 0;
static int64_t counterAtStart = 0;
static bool clockHeld = false;  // set once by HoldApplicationClock, never cleared
static long double heldSeconds = 0;

int32_t StartApplicationClock() {
  // Must succeed before ElapsedSeconds reads the counter, because the frequency is its divisor.
  if (!PlatformCounterFrequency(&counterFrequency)) return 0;
  if (!PlatformCounter(&counterAtStart)) return 0;
  return 1;
}

long double ElapsedSeconds() {
  if (clockHeld) return heldSeconds;
  int64_t now = 0;
  PlatformCounter(&now);
  // Subtracts as integers before converting, so no counts are lost: 25,000,000 counts at
  // 10,000,000 per second give 2.5.
  return static_cast<long double>(now - counterAtStart) /
         static_cast<long double>(counterFrequency);
}

void HoldApplicationClock(long double seconds) {
  heldSeconds = seconds;
  clockHeld = true;
}
