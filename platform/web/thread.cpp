// Threads as workers (pthreads), the window work's end, and calls onto the browser's thread.
#include "platform/thread.h"

#include <emscripten/threading.h>

#include <chrono>
#include <new>
#include <thread>

#include "web.h"

// Starts, joins and detaches threads of two kinds, told apart by onBrowserThread: pthreads, whose
// result travels through pthread_join, and window work on the browser's main thread, whose result
// WebEndBrowserThread leaves in the record. A record is joined or detached once, as either call
// gives it up. The last helpers carry calls over to the browser's main thread.
const char PlatformStartThreadCall[] = "pthread_create()";

namespace {

struct Start {
  PlatformThreadEntry entry;
  void* argument;
};

void* RunWorker(void* opaque) {
  // Copied and freed before the entry runs, so nothing is left to release however long the thread
  // lives.
  Start start = *static_cast<Start*>(opaque);
  delete static_cast<Start*>(opaque);
  // The result is widened to pointer size here and narrowed again in PlatformJoinThread, so -1
  // comes back as -1.
  return reinterpret_cast<void*>(static_cast<intptr_t>(start.entry(start.argument)));
}

}  // namespace

PlatformThread* PlatformStartThread(const char*, PlatformThreadEntry entry, void* argument,
                                    uint64_t* id) {
  PlatformThread* thread = new (std::nothrow) PlatformThread{};
  Start* start = new (std::nothrow) Start{entry, argument};
  if (!thread || !start || pthread_create(&thread->worker, nullptr, RunWorker, start) != 0) {
    // Deleting null does nothing, so this covers each failure; once a worker has started, the
    // Start is its to free.
    delete thread;
    delete start;
    return nullptr;
  }
  *id = static_cast<uint64_t>(thread->worker);
  return thread;
}

void WebEndBrowserThread(PlatformThread* thread, int32_t result) {
  bool release = false;
  {
    std::lock_guard<std::mutex> hold(thread->lock);
    thread->ended = true;
    thread->result = result;
    // Read under the lock that PlatformDetachThread also takes: whichever of the two comes second
    // sees the other's flag and alone deletes the record.
    release = thread->detached;
  }
  thread->endedChanged.notify_all();
  if (release) delete thread;
}

int32_t PlatformJoinThread(PlatformThread* thread) {
  int32_t result = 0;
  if (thread->onBrowserThread) {
    std::unique_lock<std::mutex> hold(thread->lock);
    // The condition also covers work that ended before the join.
    thread->endedChanged.wait(hold, [thread] { return thread->ended; });
    result = thread->result;
  } else {
    void* value = nullptr;
    pthread_join(thread->worker, &value);
    result = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
  }
  delete thread;
  return result;
}

void PlatformDetachThread(PlatformThread* thread) {
  if (!thread->onBrowserThread) {
    pthread_detach(thread->worker);
    delete thread;
    return;
  }
  bool release = false;
  {
    std::lock_guard<std::mutex> hold(thread->lock);
    thread->detached = true;
    release = thread->ended;
  }
  if (release) delete thread;
}

// The browser decides how its page's threads are scheduled.
void PlatformRaiseProcessPriority() {}

void WebPostToBrowser(void (*call)(void*), void* argument) {
  if (emscripten_is_main_browser_thread()) {
    call(argument);
    return;
  }
  emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, call, argument);
}

// The caller is held until the call has run, so argument may point to its own stack, as the
// message box does.
void WebRunOnBrowser(void (*call)(void*), void* argument) {
  if (emscripten_is_main_browser_thread()) {
    call(argument);
    return;
  }
  emscripten_sync_run_in_main_runtime_thread(EM_FUNC_SIG_VI, call, argument);
}

// Only workers sleep: the browser's thread never waits (see window_thread.cpp).
void PlatformSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
