// The thread that owns a window: it makes the window, then takes the window's messages one at a
// time until the quit message, then releases what it made.
//
// On the desktop that is a thread of its own, which waits in the window's message loop. Where
// the window system lives on a thread that must never wait (a browser's), the same work runs
// there instead: start once, then, at every turn of that thread's own loop, the messages that
// were queued by then, then finish. Either way the three steps run on one thread, in order, and
// the work never needs to know which.
#pragma once

#include <cstdint>

#include "platform/thread.h"
#include "platform/window.h"

struct PlatformWindowThreadWork {
  // Opens the window system and makes the window; null when that failed.
  PlatformWindow* (*start)(void* argument);
  // One message of the window's loop; translating and dispatching it is the work's own.
  void (*handle)(void* argument, const PlatformMessage* message);
  // After the loop ended (started = 1) or after a failed start (started = 0). Its result is
  // the thread's, for PlatformJoinThread.
  int32_t (*finish)(void* argument, int32_t started);
};

// Starts the work; work must stay valid until the thread ends. Fills *id with the thread's
// identifier. Null when no thread could be started.
PlatformThread* PlatformStartWindowThread(const char* name, const PlatformWindowThreadWork* work,
                                          void* argument, uint64_t* id);
