// The window work on the browser's main thread: start there, then, at every animation frame,
// the messages queued by the frame's start, then finish. Nothing here waits: a render request
// the program posts is found at the next frame, drawn, answered, and shown by the browser when
// the frame's callback returns.
#include "platform/window_thread.h"

#include <emscripten/html5.h>

#include <new>

#include "web.h"

namespace {

struct WindowWork {
  const PlatformWindowThreadWork* work;
  void* argument;
  PlatformThread* thread;
  PlatformWindow* window;
};

void Finish(WindowWork* run, int32_t started) {
  int32_t result = run->work->finish(run->argument, started);
  PlatformThread* thread = run->thread;
  delete run;
  WebEndBrowserThread(thread, result);
}

// Only what was queued when the frame began, each with what translating it makes: a request
// posted while this frame is handled (the program's next one) waits for the next frame, so each
// frame draws at most once. Then the timers that have fallen due, each once.
EM_BOOL RunFrame(double, void* opaque) {
  WindowWork* run = static_cast<WindowWork*>(opaque);
  PlatformMessage message;
  for (int32_t due = WebQueuedMessages(run->window); due > 0; due--) {
    bool quit = false;
    if (!WebTakeMessage(run->window, &message, &quit)) {
      if (!quit) break;
      Finish(run, 1);
      return EM_FALSE;
    }
    run->work->handle(run->argument, &message);
    while (WebTakeTranslated(run->window, &message)) run->work->handle(run->argument, &message);
  }
  while (WebTakeDueTimer(run->window, &message)) run->work->handle(run->argument, &message);
  return EM_TRUE;
}

void Begin(void* opaque) {
  WindowWork* run = static_cast<WindowWork*>(opaque);
  run->window = run->work->start(run->argument);
  if (!run->window) {
    Finish(run, 0);
    return;
  }
  emscripten_request_animation_frame_loop(RunFrame, run);
}

}  // namespace

PlatformThread* PlatformStartWindowThread(const char*, const PlatformWindowThreadWork* work,
                                          void* argument, uint64_t* id) {
  PlatformThread* thread = new (std::nothrow) PlatformThread{};
  WindowWork* run = new (std::nothrow) WindowWork{work, argument, thread, nullptr};
  if (!thread || !run) {
    delete thread;
    delete run;
    return nullptr;
  }
  thread->onBrowserThread = true;
  *id = 0;  // the browser's main thread has no number of its own here
  WebPostToBrowser(Begin, run);
  return thread;
}
