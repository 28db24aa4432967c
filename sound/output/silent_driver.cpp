// The silent driver for "No Sound": a window timer that asks the mixer for as much output as
// real time has used up since its last tick and throws it away, so the module still advances at
// its normal pace. The mixer is set up at 8-bit mono 1000 Hz for it: one byte, one millisecond.
//
// The tick runs on the thread that owns the window (the render window's message loop).
#include "platform/clock.h"
#include "platform/timer.h"
#include "sound/output/drivers.h"
#include "sound/output/silent.h"

static PlatformWindow* timerWindow = nullptr;
static OutputMixFunction mix = nullptr;  // set before the timer exists
static int64_t lastCounter = 0;
static uint8_t scratch[SILENT_TICK_LIMIT_MS];

int32_t SilentTickMilliseconds(int64_t lastCounter, int64_t counter, int64_t frequency) {
  double ms = static_cast<double>(counter - lastCounter) / static_cast<double>(frequency) * 1000.0;
  if (ms >= SILENT_TICK_LIMIT_MS) return SILENT_TICK_LIMIT_MS;
  // A counter that runs backwards would otherwise hand the mixer a negative count.
  if (ms <= 0.0) return 0;
  return static_cast<int32_t>(ms);
}

static void SilentTick(PlatformWindow*, uintptr_t) {
  int64_t counter = 0;
  int64_t frequency = 0;
  if (!PlatformCounter(&counter) || !PlatformCounterFrequency(&frequency)) {
    ShowFatalError("KSS error - %s failed", PlatformCounterCall);
  }
  mix(SilentTickMilliseconds(lastCounter, counter, frequency), scratch);
  lastCounter = counter;
}

// The rate, format and buffer length of the request do not apply: a byte is a millisecond.
int32_t StartSilentDriver(const OutputRequest& request) {
  // The counter is read before the timer exists, so the first tick on the window's thread
  // finds it set.
  if (!PlatformCounter(&lastCounter)) {
    ShowWarning("%s failed", PlatformCounterCall);
    return OUTPUT_FAILED;
  }
  timerWindow = request.window;
  mix = request.mix;
  if (!PlatformSetTimer(timerWindow, SILENT_TIMER_ID, SILENT_TIMER_PERIOD_MS, SilentTick)) {
    ShowWarning("%s failed", PlatformSetTimerCall);
    return OUTPUT_FAILED;
  }
  return OUTPUT_STARTED;
}

int32_t StopSilentDriver() {
  if (!PlatformKillTimer(timerWindow, SILENT_TIMER_ID)) {
    ShowWarning("%s failed", PlatformKillTimerCall);
    return 0;
  }
  return 1;
}

const OutputDriver kSilentDriver = {"silent", nullptr, StartSilentDriver, StopSilentDriver};
