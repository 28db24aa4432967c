// Windows, their message loop, posted requests, window timers and the cursor over Win32.
//
// Every window class is served by one system window procedure, which hands each message to the
// platform procedure of the window's class (kept in the window's user data from its first
// message on). Requests that must run on the window's own thread (showing the cursor again)
// travel as a private posted message that this procedure answers itself. The table of classes
// is platform/window_loop.h's, as on the other backends.
#include "platform/timer.h"
#include "platform/window.h"
#include "platform/window_loop.h"
#include "platform/window_messages.h"

#include <mutex>  // std::lock_guard
#include <new>

#include "platform/lock.h"
#include "win32.h"

namespace {

constexpr int kMaxTimers = 16;

// Asks the window's thread to show the cursor again; never reaches a platform procedure.
constexpr UINT kShowCursorRequest = WM_APP + 0x2F1;

struct Timer {
  HWND window;  // null: the slot is free
  UINT_PTR id;
  PlatformTimerTick tick;
};

// Guards the class table and the timer table: timers are set from other threads than the one
// that ticks them.
PlatformLock registryLock;
PlatformWindowClasses classes;  // the system's classes keep their cursors themselves
Timer timers[kMaxTimers];

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window system and window classes

// There is no display to connect to on this system: windows are always at hand.
int32_t PlatformOpenWindowSystem() { return 1; }
void PlatformCloseWindowSystem() {}

static LRESULT CALLBACK SystemWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam);

int32_t PlatformRegisterWindowClass(const char* name, PlatformWindowProc procedure,
                                    PlatformCursor* cursor) {
  std::lock_guard<PlatformLock> hold(registryLock);
  // The system keeps a class for the whole process: a second start of the window finds it.
  if (const PlatformWindowClass* known = PlatformFindWindowClass(&classes, name)) {
    return known->procedure == procedure ? 1 : 0;
  }
  WNDCLASSA windowClass{};
  windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = SystemWindowProcedure;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = ProgramModule();
  windowClass.hIcon = nullptr;
  windowClass.hCursor = reinterpret_cast<HCURSOR>(cursor);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1);
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = name;
  if (!RegisterClassA(&windowClass)) return 0;
  if (!PlatformAddWindowClass(&classes, name, procedure, nullptr)) {
    UnregisterClassA(name, ProgramModule());
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The cursor

// A shared system cursor: it is never destroyed.
PlatformCursor* PlatformLoadArrowCursor() {
  return reinterpret_cast<PlatformCursor*>(LoadCursorA(nullptr, IDC_ARROW));
}

void PlatformFreeCursor(PlatformCursor*) {}

// The cursor shows while the thread's display count is 0 or more.
int32_t PlatformHideCursor() {
  int count = ShowCursor(FALSE);
  bool wasShown = count + 1 >= 0;
  while (count >= 0) count = ShowCursor(FALSE);
  return wasShown ? 1 : 0;
}

// The display count belongs to the thread that hid the cursor, so that thread shows it again.
int32_t PlatformShowCursor(PlatformWindow* window) {
  return PostMessageA(HwndOf(window), kShowCursorRequest, 0, 0) ? 1 : 0;
}

static void ShowCursorOnThisThread() {
  while (ShowCursor(TRUE) < 0) {
  }
}

// ---------------------------------------------------------------------------------------------
// Windows

WindowRecord* WindowRecordOf(HWND window) {
  return reinterpret_cast<WindowRecord*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The record comes with the window's first message, so that every message the system sends
// during creation already reaches the platform procedure.
static LRESULT CALLBACK SystemWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  if (message == kShowCursorRequest) {
    ShowCursorOnThisThread();
    return 0;
  }
  WindowRecord* record = WindowRecordOf(window);
  if (!record) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = record->procedure(WindowOf(window), message, wParam, lParam);
  // The last message: the window's creator or destroyer releases the record.
  if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  return result;
}

PlatformWindow* PlatformCreateWindow(const char* className, const char* title, int32_t x,
                                     int32_t y, int32_t width, int32_t height,
                                     const PlatformPixelFormat& format) {
  PlatformWindowProc procedure = nullptr;
  {
    std::lock_guard<PlatformLock> hold(registryLock);
    const PlatformWindowClass* windowClass = PlatformFindWindowClass(&classes, className);
    if (!windowClass) return nullptr;
    procedure = windowClass->procedure;
  }
  WindowRecord* record = new (std::nothrow) WindowRecord{procedure, format, nullptr};
  if (!record) return nullptr;
  HWND window = CreateWindowExA(WS_EX_APPWINDOW | WS_EX_TOPMOST, className, title,
                                WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width, height,
                                nullptr, nullptr, ProgramModule(), record);
  if (!window) delete record;
  return WindowOf(window);
}

static void ForgetTimersOf(HWND window);

// The system kills the window's timers with it.
void PlatformDestroyWindow(PlatformWindow* window) {
  if (!window) return;
  WindowRecord* record = WindowRecordOf(HwndOf(window));
  DestroyWindow(HwndOf(window));
  ForgetTimersOf(HwndOf(window));
  delete record;
}

void PlatformShowWindow(PlatformWindow* window) {
  ShowWindow(HwndOf(window), SW_SHOWNORMAL);
  UpdateWindow(HwndOf(window));
}

int32_t PlatformGetClientSize(PlatformWindow* window, int32_t* width, int32_t* height) {
  RECT client;
  if (!GetClientRect(HwndOf(window), &client)) return 0;
  *width = client.right;
  *height = client.bottom;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The message loop

int32_t PlatformGetMessage(PlatformWindow* window, PlatformMessage* message) {
  MSG taken;
  BOOL result = GetMessageA(&taken, HwndOf(window), 0, 0);
  if (result == -1) return -1;
  *message = {WindowOf(taken.hwnd), taken.message, taken.wParam, taken.lParam};
  return result == 0 ? 0 : 1;
}

static MSG SystemMessageOf(const PlatformMessage* message) {
  MSG system{};
  system.hwnd = HwndOf(message->window);
  system.message = message->message;
  system.wParam = message->wParam;
  system.lParam = message->lParam;
  system.time = static_cast<DWORD>(GetMessageTime());
  DWORD position = GetMessagePos();
  system.pt = {static_cast<SHORT>(LOWORD(position)), static_cast<SHORT>(HIWORD(position))};
  return system;
}

void PlatformTranslateMessage(const PlatformMessage* message) {
  MSG system = SystemMessageOf(message);
  TranslateMessage(&system);
}

// A timer message carries the tick routine in lParam; dispatching it calls the routine.
intptr_t PlatformDispatchMessage(const PlatformMessage* message) {
  MSG system = SystemMessageOf(message);
  return DispatchMessageA(&system);
}

void PlatformPostQuitMessage(int32_t exitCode) { PostQuitMessage(exitCode); }

// The close request is left to whoever wants the window gone: the system's default would
// destroy the window under its owner's feet.
intptr_t PlatformDefaultWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(HwndOf(window), message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Messages from other threads

int32_t PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
  return PostMessageA(HwndOf(window), message, wParam, lParam) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Timers

const char PlatformSetTimerCall[] = "SetTimer()";
const char PlatformKillTimerCall[] = "KillTimer()";

// The system calls this on the window's thread when it dispatches the timer's message.
static void CALLBACK TickTimer(HWND window, UINT, UINT_PTR id, DWORD) {
  PlatformTimerTick tick = nullptr;
  {
    std::lock_guard<PlatformLock> hold(registryLock);
    for (const Timer& timer : timers) {
      if (timer.window == window && timer.id == id) tick = timer.tick;
    }
  }
  if (tick) tick(WindowOf(window), id);
}

// The system lets any thread of the process set a timer on the window; its messages go to the
// thread that owns the window.
int32_t PlatformSetTimer(PlatformWindow* window, uintptr_t id, uint32_t periodMs,
                         PlatformTimerTick tick) {
  HWND handle = HwndOf(window);
  // Without a window the system would make a timer of the calling thread instead, under an id
  // of its own choosing, that nothing could ever stop.
  if (!handle) return 0;
  std::lock_guard<PlatformLock> hold(registryLock);
  Timer* slot = nullptr;
  for (Timer& timer : timers) {
    if (timer.window == handle && timer.id == id) {
      slot = &timer;
      break;
    }
    if (!timer.window && !slot) slot = &timer;
  }
  if (!slot) return 0;
  if (!SetTimer(handle, id, periodMs, TickTimer)) return 0;
  *slot = {handle, id, tick};
  return 1;
}

int32_t PlatformKillTimer(PlatformWindow* window, uintptr_t id) {
  HWND handle = HwndOf(window);
  std::lock_guard<PlatformLock> hold(registryLock);
  for (Timer& timer : timers) {
    if (timer.window == handle && timer.id == id) timer = {};
  }
  return KillTimer(handle, id) ? 1 : 0;
}

static void ForgetTimersOf(HWND window) {
  std::lock_guard<PlatformLock> hold(registryLock);
  for (Timer& timer : timers) {
    if (timer.window == window) timer = {};
  }
}
