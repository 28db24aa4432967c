// Named auto-reset signals: a small process-wide table of names, each with a flag and a
// condition variable, kept alive by the handles that refer to it.
#include "platform/signal.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxSignals = 16;
constexpr size_t kNameCapacity = 32;

}  // namespace

struct PlatformSignal {
  char name[kNameCapacity];
  int32_t handles;  // 0: the slot is free
  bool set;
  std::condition_variable changed;
};

namespace {

std::mutex tableLock;  // guards every field of every signal
PlatformSignal signals[kMaxSignals];

PlatformSignal* Find(const char* name) {
  for (PlatformSignal& signal : signals) {
    if (signal.handles > 0 && std::strncmp(signal.name, name, kNameCapacity) == 0) return &signal;
  }
  return nullptr;
}

}  // namespace

PlatformSignal* PlatformCreateSignal(const char* name) {
  if (std::strlen(name) >= kNameCapacity) return nullptr;
  std::lock_guard<std::mutex> hold(tableLock);
  if (PlatformSignal* existing = Find(name)) {
    existing->handles++;
    return existing;
  }
  for (PlatformSignal& signal : signals) {
    if (signal.handles == 0) {
      std::strcpy(signal.name, name);
      signal.handles = 1;
      signal.set = false;
      return &signal;
    }
  }
  return nullptr;
}

PlatformSignal* PlatformOpenSignal(const char* name) {
  std::lock_guard<std::mutex> hold(tableLock);
  PlatformSignal* existing = Find(name);
  if (existing) existing->handles++;
  return existing;
}

void PlatformSetSignal(PlatformSignal* signal) {
  std::lock_guard<std::mutex> hold(tableLock);
  signal->set = true;
  signal->changed.notify_one();
}

int32_t PlatformWaitSignal(PlatformSignal* signal, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(tableLock);
  bool set = signal->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                      [signal] { return signal->set; });
  if (!set) return 0;
  signal->set = false;
  return 1;
}

void PlatformCloseSignal(PlatformSignal* signal) {
  if (!signal) return;
  std::lock_guard<std::mutex> hold(tableLock);
  signal->handles--;
}
