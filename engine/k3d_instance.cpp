// The engine instance's own operations: device list, names and texts, the process-wide message
// handler, and the profiling counters. Init, Render and Kill live with the window thread.
#include <cstring>

#include "engine/display_modes.h"
#include "engine/k3d.h"
#include "platform/clock.h"
#include "platform/window.h"

K3DProfile K3DProfiling = {};
K3DMessageHandler K3DApplicationHandler = nullptr;

// Copies text into a 64-character field, cut to 63 characters and terminated.
static void CopyText(char (&field)[64], const char* text) {
  std::strncpy(field, text, sizeof field - 1);
  field[sizeof field - 1] = '\0';
}

void K3DInstance::SetError(const char* text) { CopyText(errorText, text); }

int32_t K3DInstance::EnumerateDevices(K3DDevice** list, int32_t* count) {
  // Without a window system there are no modes, which the listing reports as such.
  int32_t open = PlatformOpenWindowSystem();
  int32_t result = ListDisplayDevices(*this, PlatformDisplayDriver(nullptr), list, count);
  if (open) PlatformCloseWindowSystem();
  return result;
}

void K3DInstance::SetApplicationName(const char* text) { CopyText(applicationName, text); }

PlatformWindow* K3DInstance::GetWindow() { return window; }

void K3DInstance::SetMessageHandler(K3DMessageHandler handler) { K3DApplicationHandler = handler; }

const char* K3DInstance::GetErrorText() { return errorText; }

// Wall-clock milliseconds: what the counters are divided by is time that passed, not processor
// time spent (the standard clock() measures the latter here). Whole seconds and the rest are
// scaled apart, so that a counter of nanoseconds cannot overflow.
static long ProfileClock() {
  int64_t count = 0, frequency = 0;
  if (!PlatformCounter(&count) || !PlatformCounterFrequency(&frequency) || frequency <= 0) return 0;
  return static_cast<long>(count / frequency * 1000 + count % frequency * 1000 / frequency);
}

void K3DInstance::StartProfiling() {
  K3DProfiling.startClock = ProfileClock();
  K3DProfiling.triangles = 0;
  K3DProfiling.frames = 0;
  K3DProfiling.batches = 0;
}

void K3DInstance::StopProfiling() { K3DProfiling.stopClock = ProfileClock(); }

// Per second of the profiled span; 0 when no time passed, rather than a division by zero.
static double PerSecond(uint64_t counter) {
  long elapsed = K3DProfiling.stopClock - K3DProfiling.startClock;
  if (elapsed <= 0) return 0.0;
  return (static_cast<double>(counter) * 1000.0) / elapsed;
}

double K3DInstance::GetPolygonsPerSecond() { return PerSecond(K3DProfiling.triangles); }

double K3DInstance::GetFramesPerSecond() { return PerSecond(K3DProfiling.frames); }
