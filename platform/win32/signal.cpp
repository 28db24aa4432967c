// Named auto-reset signals: the system's named events.
#include "platform/signal.h"

#include "win32.h"

static HANDLE HandleOf(PlatformSignal* signal) { return reinterpret_cast<HANDLE>(signal); }

// An event that exists already is opened as it stands, set or not.
PlatformSignal* PlatformCreateSignal(const char* name) {
  return reinterpret_cast<PlatformSignal*>(CreateEventA(nullptr, FALSE, FALSE, name));
}

PlatformSignal* PlatformOpenSignal(const char* name) {
  return reinterpret_cast<PlatformSignal*>(
      OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name));
}

void PlatformSetSignal(PlatformSignal* signal) { SetEvent(HandleOf(signal)); }

int32_t PlatformWaitSignal(PlatformSignal* signal, uint32_t timeoutMs) {
  return WaitForSingleObject(HandleOf(signal), timeoutMs) == WAIT_OBJECT_0 ? 1 : 0;
}

void PlatformCloseSignal(PlatformSignal* signal) {
  if (signal) CloseHandle(HandleOf(signal));
}
