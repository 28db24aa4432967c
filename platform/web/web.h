// What the parts of the browser backend share.
//
// Threads: the browser's main thread runs the page, its events, its animation frames, the
// WebGL context and Web Audio's callbacks, and must never wait. The program's own main runs on a
// worker (the build's PROXY_TO_PTHREAD), as do the threads it starts; they may wait as they like.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

#include "platform/window.h"

// A thread of the program: a worker, or the window work that runs on the browser's main thread
// (platform/window_thread.h). Either is joined the same way.
struct PlatformThread {
  pthread_t worker;      // unused for window work
  bool onBrowserThread;  // window work
  std::mutex lock;       // guards the fields below
  std::condition_variable endedChanged;
  bool ended;
  bool detached;  // nobody joins: whoever ends it releases it
  int32_t result;
};

// Called on the browser's main thread when the window work ends; releases a detached record.
void WebEndBrowserThread(PlatformThread* thread, int32_t result);

// Runs call(argument) on the browser's main thread and returns at once (WebPostToBrowser) or when
// it has run (WebRunOnBrowser). Either runs it at once when called there.
void WebPostToBrowser(void (*call)(void*), void* argument);
void WebRunOnBrowser(void (*call)(void*), void* argument);

// The window's loop without waiting, for the window work on the browser's main thread.
// WebQueuedMessages: how many messages other threads and the page's events have queued (a posted
// quit counts as one). WebTakeMessage: the next of them: 1 with *message; 0 when there is none,
// with *quit set when that is because the quit message was taken. WebTakeTranslated: the
// messages that translating a message made, which come before anything else. WebTakeDueTimer: a
// timer that has fallen due, restarted from now.
int32_t WebQueuedMessages(PlatformWindow* window);
int32_t WebTakeMessage(PlatformWindow* window, PlatformMessage* message, bool* quit);
int32_t WebTakeTranslated(PlatformWindow* window, PlatformMessage* message);
int32_t WebTakeDueTimer(PlatformWindow* window, PlatformMessage* message);

// The canvas the render window draws on, as the page names it.
inline constexpr const char kWebCanvas[] = "#canvas";
