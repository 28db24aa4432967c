// Threads through CreateThread; the priority through the process's priority class.
#include "platform/thread.h"

#include <new>

#include "win32.h"

const char PlatformStartThreadCall[] = "CreateThread()";

struct PlatformThread {
  HANDLE handle;
  PlatformThreadEntry entry;
  void* argument;
};

static DWORD WINAPI RunEntry(LPVOID opaque) {
  PlatformThread* thread = static_cast<PlatformThread*>(opaque);
  return static_cast<DWORD>(thread->entry(thread->argument));
}

// The name is for debuggers only; the system versions this program runs on have no call that
// takes it.
PlatformThread* PlatformStartThread(const char*, PlatformThreadEntry entry, void* argument,
                                    uint64_t* id) {
  PlatformThread* thread = new (std::nothrow) PlatformThread{nullptr, entry, argument};
  if (!thread) return nullptr;
  DWORD threadId = 0;
  thread->handle = CreateThread(nullptr, 0, RunEntry, thread, 0, &threadId);
  if (!thread->handle) {
    delete thread;
    return nullptr;
  }
  *id = threadId;
  return thread;
}

int32_t PlatformJoinThread(PlatformThread* thread) {
  WaitForSingleObject(thread->handle, INFINITE);
  DWORD result = 0;
  GetExitCodeThread(thread->handle, &result);
  CloseHandle(thread->handle);
  delete thread;
  return static_cast<int32_t>(result);
}

// The record stays: the new thread may not have read its entry from it yet. A few bytes, left
// once per detached thread.
void PlatformDetachThread(PlatformThread* thread) {
  CloseHandle(thread->handle);
  thread->handle = nullptr;
}

void PlatformSleep(uint32_t milliseconds) { Sleep(milliseconds); }

void PlatformRaiseProcessPriority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }
