// Windows, their message loop and window timers over SDL.
//
// SDL has one event queue per process; each window's loop takes the events meant for it and
// turns them into the messages of platform/window_messages.h. Messages posted from other threads
// travel as SDL user events (SDL_PushEvent wakes a waiting loop at once). Timers are not events:
// the loop works out when the next one falls due and waits no longer than that, so an expiry
// that finds the window busy is delivered once, late, instead of piling up. What needs no SDL
// (classes, translation, delivery, the timer table) is platform/window_loop.h's.
#include "platform/end_requests.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "platform/window_loop.h"
#include "platform/window_messages.h"
#include "platform/x11/server_probe.h"
#include "sdl_window.h"

#include <SDL.h>

#include <mutex>
#include <new>

// ---------------------------------------------------------------------------------------------
// The registry of windows

namespace {

constexpr int kMaxWindows = 4;
constexpr int kPendingCapacity = 64;  // messages made by translation, waiting for delivery

// Codes of the platform's own events; they never reach a window procedure.
enum : Sint32 { kWakeUp = 1, kShowCursor = 2 };

}  // namespace

struct PlatformWindow {
  SDL_Window* sdlWindow;
  Uint32 sdlWindowId;
  PlatformWindowProc procedure;
  PlatformMessageRing<kPendingCapacity> pending;  // touched only by the window's thread
  PlatformWindowTimers timers;  // guarded by registryLock; due times are SDL_GetTicks64's
  bool endDelivered;  // the close request for an end request has been delivered
};

namespace {

// Guards the class table, the list of live windows and their timers: other threads may post to
// or set timers on a window while its own thread destroys it.
std::mutex registryLock;
PlatformWindowClasses classes;
PlatformWindow* liveWindows[kMaxWindows];

std::once_flag eventTypesRegistered;
Uint32 postedEventType = 0;    // a message posted to a window
Uint32 internalEventType = 0;  // wake-up and cursor requests

thread_local bool quitPosted = false;

void RegisterEventTypes() {
  std::call_once(eventTypesRegistered, [] {
    Uint32 first = SDL_RegisterEvents(2);
    if (first == static_cast<Uint32>(-1)) return;
    postedEventType = first;
    internalEventType = first + 1;
  });
}

bool IsLive(const PlatformWindow* window) {
  if (!window) return false;
  for (PlatformWindow* live : liveWindows) {
    if (live == window) return true;
  }
  return false;
}

// Queues a platform event for window; registryLock must be held so the window stays alive.
bool PushInternalEvent(const PlatformWindow* window, Sint32 code) {
  SDL_Event event = {};
  event.type = internalEventType;
  event.user.windowID = window->sdlWindowId;
  event.user.code = code;
  return SDL_PushEvent(&event) == 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window system and window classes

// With no display to reach, SDL quietly falls back on drivers that show nothing: a show would
// then run unseen with no way to stop it. Those count only when asked for by name.
static bool IsInvisibleFallback() {
  if (SDL_getenv("SDL_VIDEODRIVER")) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

// Whether SDL will try X11: the driver asked for, or the first one it tries by itself.
static bool UsesX11() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  return !driver || !*driver || SDL_strcasecmp(driver, "x11") == 0;
}

int32_t PlatformOpenWindowSystem() {
  // SDL's own SIGINT handler would turn Ctrl+C into an event nobody reads (end requests are
  // platform/end_requests.h's), and closing the last window must not be taken for the end of
  // the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SDL's X11 driver would wait for good on a server that never answers.
  if (UsesX11() && XServerStalled()) return 0;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  if (IsInvisibleFallback()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  RegisterEventTypes();
  if (postedEventType == 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  return 1;
}

void PlatformCloseWindowSystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

int32_t PlatformRegisterWindowClass(const char* name, PlatformWindowProc procedure,
                                    PlatformCursor* cursor) {
  std::lock_guard<std::mutex> hold(registryLock);
  return PlatformEnterWindowClass(&classes, name, procedure, cursor);
}

// ---------------------------------------------------------------------------------------------
// The cursor

PlatformCursor* PlatformLoadArrowCursor() {
  return reinterpret_cast<PlatformCursor*>(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
}

void PlatformFreeCursor(PlatformCursor* cursor) {
  SDL_FreeCursor(reinterpret_cast<SDL_Cursor*>(cursor));
}

int32_t PlatformHideCursor() { return SDL_ShowCursor(SDL_DISABLE) == SDL_ENABLE ? 1 : 0; }

int32_t PlatformShowCursor(PlatformWindow* window) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!IsLive(window)) return 0;
  return PushInternalEvent(window, kShowCursor) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Windows

static void RequestPixelFormat(const PlatformPixelFormat& format) {
  int channelBits = format.colourBits >= 24 ? 8 : 5;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format.colourBits >= 24 ? 8 : 6);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffered ? 1 : 0);
}

static bool AddLiveWindow(PlatformWindow* window) {
  std::lock_guard<std::mutex> hold(registryLock);
  for (PlatformWindow*& slot : liveWindows) {
    if (!slot) {
      slot = window;
      return true;
    }
  }
  return false;
}

static void RemoveLiveWindow(PlatformWindow* window) {
  std::lock_guard<std::mutex> hold(registryLock);
  for (PlatformWindow*& slot : liveWindows) {
    if (slot == window) slot = nullptr;
  }
}

PlatformWindow* PlatformCreateWindow(const char* className, const char* title, int32_t x,
                                     int32_t y, int32_t width, int32_t height,
                                     const PlatformPixelFormat& format) {
  PlatformWindowProc procedure = nullptr;
  PlatformCursor* cursor = nullptr;
  {
    std::lock_guard<std::mutex> hold(registryLock);
    const PlatformWindowClass* windowClass = PlatformFindWindowClass(&classes, className);
    if (!windowClass) return nullptr;
    procedure = windowClass->procedure;
    cursor = windowClass->cursor;
  }
  PlatformWindow* window = new (std::nothrow) PlatformWindow{};
  if (!window) return nullptr;
  RequestPixelFormat(format);
  window->sdlWindow = SDL_CreateWindow(
      title, x, y, width, height,
      SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
  if (!window->sdlWindow) {
    delete window;
    return nullptr;
  }
  window->sdlWindowId = SDL_GetWindowID(window->sdlWindow);
  window->procedure = procedure;
  if (!AddLiveWindow(window)) {
    SDL_DestroyWindow(window->sdlWindow);
    delete window;
    return nullptr;
  }
  if (cursor) SDL_SetCursor(reinterpret_cast<SDL_Cursor*>(cursor));
  SDL_StartTextInput();
  return PlatformSendCreateMessage(window, procedure);
}

void PlatformDestroyWindow(PlatformWindow* window) {
  if (!window) return;
  RemoveLiveWindow(window);
  SDL_DestroyWindow(window->sdlWindow);
  delete window;
}

void PlatformShowWindow(PlatformWindow* window) {
  SDL_ShowWindow(window->sdlWindow);
  SDL_RaiseWindow(window->sdlWindow);
}

int32_t PlatformGetClientSize(PlatformWindow* window, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window->sdlWindow, &w, &h);
  if (w <= 0 || h <= 0) return 0;
  *width = w;
  *height = h;
  return 1;
}

SDL_Window* SdlWindowOf(PlatformWindow* window) { return window->sdlWindow; }

void WakeEveryWindowLoop() {
  std::lock_guard<std::mutex> hold(registryLock);
  for (PlatformWindow* window : liveWindows) {
    if (window) PushInternalEvent(window, kWakeUp);
  }
}

void ForEachLiveSdlWindow(void (*visit)(SDL_Window* window)) {
  std::lock_guard<std::mutex> hold(registryLock);
  for (PlatformWindow* window : liveWindows) {
    if (window) visit(window->sdlWindow);
  }
}

// ---------------------------------------------------------------------------------------------
// The message loop

namespace {

// A flood of typing loses the excess.
void AddPending(PlatformWindow* window, const PlatformMessage& message) {
  PlatformAddMessage(&window->pending, message);
}

bool TakePending(PlatformWindow* window, PlatformMessage* message) {
  return PlatformTakeMessage(&window->pending, message);
}

// The key codes of platform/window_messages.h for the keys a show may care about; 0 for others.
uintptr_t VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return key;
  if (key >= SDLK_F1 && key <= SDLK_F12) return PLATFORM_KEY_F1 + (key - SDLK_F1);
  switch (key) {
    case SDLK_BACKSPACE: return PLATFORM_KEY_BACKSPACE;
    case SDLK_TAB: return PLATFORM_KEY_TAB;
    case SDLK_RETURN: return PLATFORM_KEY_RETURN;
    case SDLK_ESCAPE: return PLATFORM_KEY_ESCAPE;
    case SDLK_SPACE: return PLATFORM_KEY_SPACE;
    case SDLK_LEFT: return PLATFORM_KEY_LEFT;
    case SDLK_UP: return PLATFORM_KEY_UP;
    case SDLK_RIGHT: return PLATFORM_KEY_RIGHT;
    case SDLK_DOWN: return PLATFORM_KEY_DOWN;
    default: return 0;
  }
}

// Splits UTF-8 text into code points, one character message each. A malformed byte stands for
// itself so that nothing typed is lost silently.
void AddCharacters(PlatformWindow* window, const char* text) {
  while (*text) {
    uint32_t code = 0;
    bool whole = false;
    text += PlatformReadCodePoint(text, &code, &whole);
    AddPending(window, {window, PLATFORM_WM_CHAR, code, 1});
  }
}

// Turns one SDL event into a message for window; false when it carries none.
// Keys reach the process only through its own windows, but SDL names the window they were
// typed into only once it has noticed the input focus (on X11 some 200 ms after the focus
// arrived, and only when events are pumped): until then it says 0.
bool IsTypedInto(const PlatformWindow* window, Uint32 focusWindowId) {
  return focusWindowId == window->sdlWindowId || focusWindowId == 0;
}

bool TakeEvent(PlatformWindow* window, const SDL_Event& event, PlatformMessage* message) {
  if (event.type == postedEventType) {
    if (event.user.windowID != window->sdlWindowId) return false;
    *message = {window, static_cast<uint32_t>(event.user.code),
                reinterpret_cast<uintptr_t>(event.user.data1),
                reinterpret_cast<intptr_t>(event.user.data2)};
    return true;
  }
  if (event.type == internalEventType) {
    if (event.user.code == kShowCursor) SDL_ShowCursor(SDL_ENABLE);
    return false;
  }
  switch (event.type) {
    case SDL_KEYDOWN: {
      uintptr_t key = VirtualKeyOf(event.key.keysym.sym);
      if (!IsTypedInto(window, event.key.windowID) || key == 0) return false;
      *message = PlatformKeyDownMessage(window, key, event.key.repeat != 0);
      return true;
    }
    case SDL_TEXTINPUT:
      if (!IsTypedInto(window, event.text.windowID)) return false;
      AddCharacters(window, event.text.text);
      return TakePending(window, message);
    case SDL_WINDOWEVENT:
      if (event.window.windowID != window->sdlWindowId ||
          event.window.event != SDL_WINDOWEVENT_CLOSE) {
        return false;
      }
      *message = {window, PLATFORM_WM_CLOSE, 0, 0};
      return true;
    default:
      return false;
  }
}

bool TakeDueTimer(PlatformWindow* window, PlatformMessage* message, int32_t* waitMs);

// The timers' clock: SDL's milliseconds, which a double holds exactly.
double NowMs() { return static_cast<double>(SDL_GetTicks64()); }

}  // namespace

int32_t PlatformGetMessage(PlatformWindow* window, PlatformMessage* message) {
  for (;;) {
    // An end request from outside (platform/end_requests.h) is the window's close request.
    if (!window->endDelivered && PlatformEndRequested()) {
      window->endDelivered = true;
      *message = {window, PLATFORM_WM_CLOSE, 0, 0};
      return 1;
    }
    if (TakePending(window, message)) return 1;
    if (quitPosted) {
      quitPosted = false;
      *message = {window, 0, 0, 0};
      return 0;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
      if (TakeEvent(window, event, message)) return 1;
      continue;
    }
    // Timers come last, when nothing else is queued.
    int32_t waitMs = -1;
    if (TakeDueTimer(window, message, &waitMs)) return 1;
    int got = waitMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, waitMs);
    if (got) {
      if (TakeEvent(window, event, message)) return 1;
    } else if (waitMs < 0) {
      return -1;
    }
  }
}

void PlatformTranslateMessage(const PlatformMessage* message) {
  PlatformMessage character;
  if (PlatformCharacterOfKey(message, &character)) AddPending(message->window, character);
}

PlatformWindowProc PlatformProcedureOf(PlatformWindow* window) { return window->procedure; }

void PlatformPostQuitMessage(int32_t) { quitPosted = true; }

// ---------------------------------------------------------------------------------------------
// Messages from other threads

int32_t PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!IsLive(window)) return 0;
  SDL_Event event = {};
  event.type = postedEventType;
  event.user.windowID = window->sdlWindowId;
  event.user.code = static_cast<Sint32>(message);
  event.user.data1 = reinterpret_cast<void*>(wParam);
  event.user.data2 = reinterpret_cast<void*>(lParam);
  return SDL_PushEvent(&event) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Timers

int32_t PlatformSetTimer(PlatformWindow* window, uintptr_t id, uint32_t periodMs,
                         PlatformTimerTick tick) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!IsLive(window)) return 0;
  if (!PlatformStartWindowTimer(&window->timers, id, periodMs, tick, NowMs())) return 0;
  // The loop may be waiting for an earlier deadline, or for none at all.
  PushInternalEvent(window, kWakeUp);
  return 1;
}

int32_t PlatformKillTimer(PlatformWindow* window, uintptr_t id) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (!IsLive(window)) return 0;
  return PlatformStopWindowTimer(&window->timers, id);
}

namespace {

// Fills *message with the timer that is due, if any, and restarts its period from now;
// otherwise sets *waitMs to the time until the next expiry (-1: no timer runs).
bool TakeDueTimer(PlatformWindow* window, PlatformMessage* message, int32_t* waitMs) {
  std::lock_guard<std::mutex> hold(registryLock);
  double wait = -1;
  if (PlatformTakeDueWindowTimer(&window->timers, window, NowMs(), message, &wait)) return true;
  // Whole milliseconds on both sides, so the difference is whole too.
  *waitMs = wait < 0 ? -1 : wait > INT32_MAX ? INT32_MAX : static_cast<int32_t>(wait);
  return false;
}

}  // namespace
