// A lock between threads, and a condition that threads wait for under it. Both are ready as
// declared, so process-wide ones need no set-up, and both meet the standard library's lockable
// requirements, so std::lock_guard and std::unique_lock hold them.
//
// Windows uses the system's own slim lock and condition variable: the standard library's would
// bring a threads runtime of their own into the executable. Elsewhere they are the standard
// library's.
#pragma once

#if defined(_WIN32)

struct PlatformLock {
  void lock();
  void unlock();
  void* state = nullptr;  // the system's lock word, null when free
};

struct PlatformCondition {
  // Gives up lock (held by the caller) until notify_all, then takes it again. May also return
  // without a notification, as the standard's condition variables may: wait in a loop.
  void wait(PlatformLock& lock);
  void notify_all();
  void* state = nullptr;  // the system's condition word
};

#else

#include <condition_variable>
#include <mutex>

struct PlatformLock {
  void lock() { mutex.lock(); }
  void unlock() { mutex.unlock(); }
  std::mutex mutex;
};

struct PlatformCondition {
  void wait(PlatformLock& lock) {
    std::unique_lock<std::mutex> held(lock.mutex, std::adopt_lock);
    condition.wait(held);
    held.release();  // the caller keeps holding it
  }
  void notify_all() { condition.notify_all(); }
  std::condition_variable condition;
};

#endif
