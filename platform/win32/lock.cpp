// The lock and the condition over the system's slim reader/writer lock and condition variable,
// which start out as a null word and need neither set-up nor release.
#include "platform/lock.h"

#include "win32.h"

static_assert(sizeof(SRWLOCK) == sizeof(void*), "the lock word is one pointer");
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*), "the condition word is one pointer");

static SRWLOCK* SystemLock(void** state) { return reinterpret_cast<SRWLOCK*>(state); }

void PlatformLock::lock() { AcquireSRWLockExclusive(SystemLock(&state)); }
void PlatformLock::unlock() { ReleaseSRWLockExclusive(SystemLock(&state)); }

void PlatformCondition::wait(PlatformLock& lock) {
  SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&state), SystemLock(&lock.state),
                            INFINITE, 0);
}

void PlatformCondition::notify_all() {
  WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&state));
}
