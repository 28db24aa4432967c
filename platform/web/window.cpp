// The render window in the page: the canvas, the keys typed while the show runs, the messages
// other threads post, and window timers.
//
// The window belongs to the browser's main thread, where the page's events arrive; keys,
// leaving fullscreen and leaving the page become messages in the window's queue, beside those
// other threads post. The loop there never waits (platform/web/window_thread.cpp): it takes what
// is queued at each animation frame, and timers fall due as frames pass. What needs no page
// (classes, translation, delivery, the timer table) is platform/window_loop.h's.
#include "platform/timer.h"
#include "platform/window.h"
#include "platform/window_loop.h"
#include "platform/window_messages.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <mutex>
#include <new>

#include "web.h"

// ---------------------------------------------------------------------------------------------
// The registry of the window

namespace {

constexpr int kQueueCapacity = 256;
using Queue = PlatformMessageRing<kQueueCapacity>;

}  // namespace

struct PlatformWindow {
  PlatformWindowProc procedure;
  Queue pending;  // made by translation; the browser thread's only
  Queue posted;   // guarded by registryLock
  PlatformWindowTimers timers;  // guarded by registryLock; due times are emscripten_get_now()'s
  bool fullscreen;  // the window went fullscreen; leaving it ends the show as Escape does
};

namespace {

// Guards the class table, the one live window, its posted queue and its timers.
std::mutex registryLock;
PlatformWindowClasses classes;
PlatformWindow* liveWindow = nullptr;
bool quitPosted = false;  // the browser thread's only

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window system and window classes

// The page is always there to draw in.
int32_t PlatformOpenWindowSystem() { return 1; }
void PlatformCloseWindowSystem() {}

int32_t PlatformRegisterWindowClass(const char* name, PlatformWindowProc procedure,
                                    PlatformCursor* cursor) {
  std::lock_guard<std::mutex> hold(registryLock);
  return PlatformEnterWindowClass(&classes, name, procedure, cursor);
}

// ---------------------------------------------------------------------------------------------
// The cursor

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
// The page's events

namespace {

void QueueEvent(PlatformWindow* window, const PlatformMessage& message) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (window == liveWindow) PlatformAddMessage(&window->posted, message);
}

// The key-down a viewer's Escape makes.
void QueueEscape(PlatformWindow* window) {
  QueueEvent(window, PlatformKeyDownMessage(window, PLATFORM_KEY_ESCAPE, false));
}

// The character a key's name stands for when it is one character (UTF-8), else 0: named keys
// such as "Escape" or "Shift" have none of their own.
uint32_t CharacterOf(const char* name) {
  uint32_t code = 0;
  bool whole = false;
  int32_t length = PlatformReadCodePoint(name, &code, &whole);
  return whole && name[length] == 0 ? code : 0;
}

// The page's key codes are the system's own platform's virtual keys for the keys a show may
// care about (letters, digits, function keys, arrows, Escape, Return, Tab, Backspace, Space).
EM_BOOL KeyDown(int, const EmscriptenKeyboardEvent* event, void* opaque) {
  PlatformWindow* window = static_cast<PlatformWindow*>(opaque);
  if (event->keyCode != 0) {
    QueueEvent(window, PlatformKeyDownMessage(window, event->keyCode, event->repeat != 0));
  }
  // Printable keys come as characters too; the control keys become characters by translation.
  uint32_t character = event->ctrlKey || event->metaKey ? 0 : CharacterOf(event->key);
  if (character >= 0x20) QueueEvent(window, {window, PLATFORM_WM_CHAR, character, 1});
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
    QueueEscape(window);
  }
  return EM_FALSE;
}

// Closing the tab or leaving the page ends the show as Escape does, as far as the page still
// runs.
const char* LeavingPage(int, const void*, void* opaque) {
  QueueEscape(static_cast<PlatformWindow*>(opaque));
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
// The window

// The page shows the canvas in place of the dialog, at the window's size, and marks the show
// as running (for the page's own script and for tests).
PlatformWindow* PlatformCreateWindow(const char* className, const char*, int32_t, int32_t,
                                     int32_t width, int32_t height, const PlatformPixelFormat&) {
  PlatformWindowProc procedure = nullptr;
  PlatformWindow* window = nullptr;
  {
    std::lock_guard<std::mutex> hold(registryLock);
    const PlatformWindowClass* windowClass = PlatformFindWindowClass(&classes, className);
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
  return PlatformSendCreateMessage(window, procedure);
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
// The message loop

int32_t WebQueuedMessages(PlatformWindow* window) {
  std::lock_guard<std::mutex> hold(registryLock);
  return window->posted.count + (quitPosted ? 1 : 0);
}

int32_t WebTakeTranslated(PlatformWindow* window, PlatformMessage* message) {
  return PlatformTakeMessage(&window->pending, message) ? 1 : 0;
}

int32_t WebTakeMessage(PlatformWindow* window, PlatformMessage* message, bool* quit) {
  *quit = false;
  if (quitPosted) {
    quitPosted = false;
    *quit = true;
    return 0;
  }
  std::lock_guard<std::mutex> hold(registryLock);
  return PlatformTakeMessage(&window->posted, message) ? 1 : 0;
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
  PlatformMessage character;
  if (PlatformCharacterOfKey(message, &character)) {
    PlatformAddMessage(&message->window->pending, character);
  }
}

PlatformWindowProc PlatformProcedureOf(PlatformWindow* window) { return window->procedure; }

void PlatformPostQuitMessage(int32_t) { quitPosted = true; }

// ---------------------------------------------------------------------------------------------
// Messages from other threads

int32_t PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!window || window != liveWindow) return 0;
  return PlatformAddMessage(&window->posted, {window, message, wParam, lParam}) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Timers

int32_t PlatformSetTimer(PlatformWindow* window, uintptr_t id, uint32_t periodMs,
                         PlatformTimerTick tick) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!window || window != liveWindow) return 0;
  return PlatformStartWindowTimer(&window->timers, id, periodMs, tick, emscripten_get_now());
}

int32_t PlatformKillTimer(PlatformWindow* window, uintptr_t id) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!window || window != liveWindow) return 0;
  return PlatformStopWindowTimer(&window->timers, id);
}

// An expiry that finds the window busy (or the page's frames held back) is delivered once,
// late, and the period starts again from then.
int32_t WebTakeDueTimer(PlatformWindow* window, PlatformMessage* message) {
  std::lock_guard<std::mutex> hold(registryLock);
  return PlatformTakeDueWindowTimer(&window->timers, window, emscripten_get_now(), message,
                                    nullptr);
}
