// The window thread of the desktop backends: a thread of its own that waits in the window's
// message loop.
#include "platform/window_thread.h"

#include <new>

namespace {

struct WindowThreadStart {
  const PlatformWindowThreadWork* work;
  void* argument;
};

int32_t RunWindowThread(void* opaque) {
  // Copies the start block to this thread's stack and frees it at once, so no later return has to.
  WindowThreadStart start = *static_cast<WindowThreadStart*>(opaque);
  delete static_cast<WindowThreadStart*>(opaque);
  PlatformWindow* window = start.work->start(start.argument);
  if (!window) return start.work->finish(start.argument, 0);
  PlatformMessage message;
  while (PlatformGetMessage(window, &message) > 0) start.work->handle(start.argument, &message);
  return start.work->finish(start.argument, 1);
}

}  // namespace

PlatformThread* PlatformStartWindowThread(const char* name, const PlatformWindowThreadWork* work,
                                          void* argument, uint64_t* id) {
  // On the heap because the new thread may read it after this function has returned.
  WindowThreadStart* start = new (std::nothrow) WindowThreadStart{work, argument};
  if (!start) return nullptr;
  PlatformThread* thread = PlatformStartThread(name, RunWindowThread, start, id);
  // RunWindowThread frees the block when it runs; without a thread, it is still owned here.
  if (!thread) delete start;
  return thread;
}
