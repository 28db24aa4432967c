// The render window in the page: the canvas, the keys typed while the show runs, the messages
// other threads post, and window timers.
//
// The window belongs to the browser's main thread, where the page's events arrive; keys,
// leaving fullscreen and leaving the page become messages in the window's queue, beside those
// other threads post. The loop there never waits (platform/web/window_thread.cpp): it takes what
// is queued at each animation frame, and timers fall due as frames pass.
//
// Sections: [STATE] [CLASSES] [CURSOR] [WINDOWS] [EVENTS] [LOOP] [POSTING] [TIMERS]
#include "platform/timer.h"
#include "platform/window.h"
#include "platform/window_messages.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <mutex>
#include <new>

#include "web.h"

// ---------------------------------------------------------------------------------------------
// [STATE]

namespace {

constexpr int kMaxClasses = 8;
constexpr int kMaxTimers = 8;
constexpr int kQueueCapacity = 256;

struct WindowClass {
  char name[64];
  PlatformWindowProc procedure;
  PlatformCursor* cursor;
};

struct Timer {
  uintptr_t id;
  uint32_t periodMs;
  double dueMs;  // emscripten_get_now() time of the next expiry
  PlatformTimerTick tick;
  bool active;
};

struct Queue {
  PlatformMessage messages[kQueueCapacity];
  int32_t first = 0;
  int32_t count = 0;
};

bool Add(Queue& queue, const PlatformMessage& message) {
  if (queue.count == kQueueCapacity) return false;
  queue.messages[(queue.first + queue.count) % kQueueCapacity] = message;
  queue.count++;
  return true;
}

bool Take(Queue& queue, PlatformMessage* message) {
  if (queue.count == 0) return false;
  *message = queue.messages[queue.first];
  queue.first = (queue.first + 1) % kQueueCapacity;
  queue.count--;
  return true;
}

}  // namespace

struct PlatformWindow {
  PlatformWindowProc procedure;
  Queue pending;  // made by translation; the browser thread's only
  Queue posted;   // guarded by registryLock
  Timer timers[kMaxTimers];  // guarded by registryLock
  bool fullscreen;  // the window went fullscreen; leaving it ends the show as Escape does
};

namespace {

// Guards the class table, the one live window, its posted queue and its timers.
std::mutex registryLock;
WindowClass classes[kMaxClasses];
PlatformWindow* liveWindow = nullptr;
bool quitPosted = false;  // the browser thread's only

}  // namespace

// ---------------------------------------------------------------------------------------------
// [CLASSES]

// The page is always there to draw in.
int32_t PlatformOpenWindowSystem() { return 1; }
void PlatformCloseWindowSystem() {}

int32_t PlatformRegisterWindowClass(const char* name, PlatformWindowProc procedure,
                                    PlatformCursor* cursor) {
  std::lock_guard<std::mutex> hold(registryLock);
  WindowClass* freeEntry = nullptr;
  for (WindowClass& entry : classes) {
    if (!entry.procedure) {
      if (!freeEntry) freeEntry = &entry;
    } else if (std::strncmp(entry.name, name, sizeof entry.name - 1) == 0) {
      if (entry.procedure != procedure) return 0;
      entry.cursor = cursor;
      return 1;
    }
  }
  if (!freeEntry) return 0;
  std::strncpy(freeEntry->name, name, sizeof freeEntry->name - 1);
  freeEntry->procedure = procedure;
  freeEntry->cursor = cursor;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// [CURSOR]

// The page's arrow is the canvas's default cursor; there is nothing to load.
namespace {
struct ArrowCursor {
} arrow;

void SetCanvasCursor(void* shown) {
  EM_ASM({ document.querySelector(UTF8ToString($0)).style.cursor = $1 ? "default" : "none"; },
         kWebCanvas, shown != nullptr);
}
}  // namespace

PlatformCursor* PlatformLoadArrowCursor() { return reinterpret_cast<PlatformCursor*>(&arrow); }
void PlatformFreeCursor(PlatformCursor*) {}

int32_t PlatformHideCursor() {
  WebRunOnBrowser(SetCanvasCursor, nullptr);
  return 1;
}

int32_t PlatformShowCursor(PlatformWindow* window) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!window || window != liveWindow) return 0;
  WebPostToBrowser(SetCanvasCursor, &arrow);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// [EVENTS]

namespace {

void QueueEvent(PlatformWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (window == liveWindow) Add(window->posted, {window, message, wParam, lParam});
}

constexpr uintptr_t kEscape = 0x1B;

// The character a key's name stands for when it is one character (UTF-8), else 0: named keys
// such as "Escape" or "Shift" have none of their own.
uint32_t CharacterOf(const char* name) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(name);
  uint32_t code = text[0];
  int32_t following = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
  if (following) code &= 0x3F >> following;
  for (int32_t i = 1; i <= following; i++) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (text[i] & 0x3F);
  }
  return text[following + 1] == 0 ? code : 0;
}

// The page's key codes are the system's own platform's virtual keys for the keys a show may
// care about (letters, digits, function keys, arrows, Escape, Return, Tab, Backspace, Space).
EM_BOOL KeyDown(int, const EmscriptenKeyboardEvent* event, void* opaque) {
  PlatformWindow* window = static_cast<PlatformWindow*>(opaque);
  intptr_t repeat = event->repeat ? (intptr_t{1} << 30) : 0;
  if (event->keyCode != 0) QueueEvent(window, PLATFORM_WM_KEYDOWN, event->keyCode, repeat | 1);
  // Printable keys come as characters too; the control keys become characters by translation.
  uint32_t character = event->ctrlKey || event->metaKey ? 0 : CharacterOf(event->key);
  if (character >= 0x20) QueueEvent(window, PLATFORM_WM_CHAR, character, 1);
  return EM_TRUE;  // the page itself does nothing with keys while the show runs
}

// In fullscreen the browser keeps Escape for itself and leaves fullscreen instead: that is the
// viewer's Escape.
EM_BOOL FullscreenChanged(int, const EmscriptenFullscreenChangeEvent* event, void* opaque) {
  PlatformWindow* window = static_cast<PlatformWindow*>(opaque);
  if (event->isFullscreen) {
    window->fullscreen = true;
  } else if (window->fullscreen) {
    window->fullscreen = false;
    QueueEvent(window, PLATFORM_WM_KEYDOWN, kEscape, 1);
  }
  return EM_FALSE;
}

// Closing the tab or leaving the page ends the show as Escape does, as far as the page still
// runs.
const char* LeavingPage(int, const void*, void* opaque) {
  QueueEvent(static_cast<PlatformWindow*>(opaque), PLATFORM_WM_KEYDOWN, kEscape, 1);
  return nullptr;
}

// The callbacks run here, on the browser's thread, whichever thread asked for the window.
constexpr pthread_t kBrowserThread = EM_CALLBACK_THREAD_CONTEXT_MAIN_BROWSER_THREAD;

void ListenToPage(PlatformWindow* window) {
  emscripten_set_keydown_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, window, EM_TRUE,
                                            KeyDown, kBrowserThread);
  emscripten_set_fullscreenchange_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, window,
                                                     EM_FALSE, FullscreenChanged, kBrowserThread);
  emscripten_set_beforeunload_callback_on_thread(window, LeavingPage, kBrowserThread);
}

void StopListening() {
  emscripten_set_keydown_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE,
                                            nullptr, kBrowserThread);
  emscripten_set_fullscreenchange_callback_on_thread(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr,
                                                     EM_FALSE, nullptr, kBrowserThread);
  emscripten_set_beforeunload_callback_on_thread(nullptr, nullptr, kBrowserThread);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [WINDOWS]

// The page shows the canvas in place of the dialog, at the window's size, and marks the show
// as running (for the page's own script and for tests).
PlatformWindow* PlatformCreateWindow(const char* className, const char*, int32_t, int32_t,
                                     int32_t width, int32_t height, const PlatformPixelFormat&) {
  PlatformWindowProc procedure = nullptr;
  PlatformWindow* window = nullptr;
  {
    std::lock_guard<std::mutex> hold(registryLock);
    const WindowClass* windowClass = nullptr;
    for (const WindowClass& entry : classes) {
      if (entry.procedure && std::strncmp(entry.name, className, sizeof entry.name - 1) == 0) {
        windowClass = &entry;
      }
    }
    if (!windowClass || liveWindow) return nullptr;
    window = new (std::nothrow) PlatformWindow{};
    if (!window) return nullptr;
    procedure = windowClass->procedure;
    window->procedure = procedure;
    liveWindow = window;
  }
  emscripten_set_canvas_element_size(kWebCanvas, width, height);
  EM_ASM({ Module.emberboxShowCanvas($0, $1); }, width, height);
  ListenToPage(window);
  if (procedure(window, PLATFORM_WM_CREATE, 0, 0) == -1) {
    PlatformDestroyWindow(window);
    return nullptr;
  }
  return window;
}

void PlatformDestroyWindow(PlatformWindow* window) {
  if (!window) return;
  StopListening();
  {
    std::lock_guard<std::mutex> hold(registryLock);
    if (liveWindow == window) liveWindow = nullptr;
  }
  delete window;
}

void PlatformShowWindow(PlatformWindow*) {
  EM_ASM({ document.querySelector(UTF8ToString($0)).focus(); }, kWebCanvas);
}

int32_t PlatformGetClientSize(PlatformWindow*, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (emscripten_get_canvas_element_size(kWebCanvas, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS ||
      w <= 0 || h <= 0) {
    return 0;
  }
  *width = w;
  *height = h;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// [LOOP]

int32_t WebQueuedMessages(PlatformWindow* window) {
  std::lock_guard<std::mutex> hold(registryLock);
  return window->posted.count + (quitPosted ? 1 : 0);
}

int32_t WebTakeTranslated(PlatformWindow* window, PlatformMessage* message) {
  return Take(window->pending, message) ? 1 : 0;
}

int32_t WebTakeMessage(PlatformWindow* window, PlatformMessage* message, bool* quit) {
  *quit = false;
  if (quitPosted) {
    quitPosted = false;
    *quit = true;
    return 0;
  }
  std::lock_guard<std::mutex> hold(registryLock);
  return Take(window->posted, message) ? 1 : 0;
}

// The browser's main thread never waits: there this answers at once, with -1 when nothing is
// queued or due. The show's own window work does not come here (platform/web/window_thread.cpp).
int32_t PlatformGetMessage(PlatformWindow* window, PlatformMessage* message) {
  bool quit = false;
  if (WebTakeTranslated(window, message) || WebTakeMessage(window, message, &quit)) return 1;
  if (quit) return 0;
  return WebTakeDueTimer(window, message) ? 1 : -1;
}

void PlatformTranslateMessage(const PlatformMessage* message) {
  if (message->message != PLATFORM_WM_KEYDOWN) return;
  switch (message->wParam) {
    case 0x08: case 0x09: case 0x0D: case 0x1B:
      Add(message->window->pending,
          {message->window, PLATFORM_WM_CHAR, message->wParam, message->lParam});
      break;
    default:
      break;
  }
}

intptr_t PlatformDispatchMessage(const PlatformMessage* message) {
  if (message->message == PLATFORM_WM_TIMER && message->lParam != 0) {
    reinterpret_cast<PlatformTimerTick>(message->lParam)(message->window, message->wParam);
    return 0;
  }
  return message->window->procedure(message->window, message->message, message->wParam,
                                    message->lParam);
}

void PlatformPostQuitMessage(int32_t) { quitPosted = true; }

intptr_t PlatformDefaultWindowProc(PlatformWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

// ---------------------------------------------------------------------------------------------
// [POSTING]

int32_t PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!window || window != liveWindow) return 0;
  return Add(window->posted, {window, message, wParam, lParam}) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// [TIMERS]

const char PlatformSetTimerCall[] = "PlatformSetTimer()";
const char PlatformKillTimerCall[] = "PlatformKillTimer()";

int32_t PlatformSetTimer(PlatformWindow* window, uintptr_t id, uint32_t periodMs,
                         PlatformTimerTick tick) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!window || window != liveWindow) return 0;
  Timer* slot = nullptr;
  for (Timer& timer : window->timers) {
    if (timer.active && timer.id == id) {
      slot = &timer;
      break;
    }
    if (!timer.active && !slot) slot = &timer;
  }
  if (!slot) return 0;
  periodMs = periodMs < 10 ? 10 : periodMs;  // as the system's own platform stretches them
  *slot = {id, periodMs, emscripten_get_now() + periodMs, tick, true};
  return 1;
}

int32_t PlatformKillTimer(PlatformWindow* window, uintptr_t id) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!window || window != liveWindow) return 0;
  for (Timer& timer : window->timers) {
    if (timer.active && timer.id == id) {
      timer.active = false;
      return 1;
    }
  }
  return 0;
}

// An expiry that finds the window busy (or the page's frames held back) is delivered once,
// late, and the period starts again from then.
int32_t WebTakeDueTimer(PlatformWindow* window, PlatformMessage* message) {
  std::lock_guard<std::mutex> hold(registryLock);
  double now = emscripten_get_now();
  Timer* earliest = nullptr;
  for (Timer& timer : window->timers) {
    if (timer.active && (!earliest || timer.dueMs < earliest->dueMs)) earliest = &timer;
  }
  if (!earliest || earliest->dueMs > now) return 0;
  earliest->dueMs = now + earliest->periodMs;
  *message = {window, PLATFORM_WM_TIMER, earliest->id,
              reinterpret_cast<intptr_t>(earliest->tick)};
  return 1;
}
