// The render window: window classes, windows owned by the thread that made them, their
// message loop and the requests other threads post to it, and the mouse cursor over them.
//
// Threading: a window belongs to the thread that created it, and everything here except
// PlatformPostMessage and PlatformShowCursor is called on that thread. The thread must have
// opened the window system (PlatformOpenWindowSystem) first.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformCursor;

// A window procedure: (window, message, wParam, lParam) -> result. Message numbers are those of
// platform/window_messages.h.
typedef intptr_t (*PlatformWindowProc)(PlatformWindow* window, uint32_t message,
                                       uintptr_t wParam, intptr_t lParam);

struct PlatformMessage {
  PlatformWindow* window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Connects the calling thread to the window system; calls nest. Returns 1, or 0 when there is no
// display to connect to.
int32_t PlatformOpenWindowSystem();
void PlatformCloseWindowSystem();

// The system's arrow cursor. Null on failure.
PlatformCursor* PlatformLoadArrowCursor();
void PlatformFreeCursor(PlatformCursor* cursor);

// Hides the mouse cursor. Returns 1 when it was shown before, 0 when it was already hidden.
int32_t PlatformHideCursor();
// Shows the mouse cursor over window again. Callable from any thread: the window's own thread
// does it when its loop next takes a message. Returns 0 when the window does not exist.
int32_t PlatformShowCursor(PlatformWindow* window);

// A kind of window: every window created under name is served by procedure and shows cursor.
// Registering a name again succeeds only with the same procedure, so a program may start its
// window again after closing it. Returns 1, or 0 when the name is taken or the table is full.
int32_t PlatformRegisterWindowClass(const char* name, PlatformWindowProc procedure,
                                    PlatformCursor* cursor);

// What the window's OpenGL drawing surface must offer; fixed when the window is created.
struct PlatformPixelFormat {
  int32_t colourBits;  // 16 gives at least 5-6-5 RGB, 24 or more at least 8-8-8
  int32_t depthBits;   // depth buffer bits
  int32_t doubleBuffered;
};

// Creates a visible, borderless, topmost window of class className at (x, y) with a client area
// of width x height, able to carry an OpenGL context of the given format, and sends it the create
// message. Null when the class is unknown or the window cannot be made.
PlatformWindow* PlatformCreateWindow(const char* className, const char* title, int32_t x,
                                     int32_t y, int32_t width, int32_t height,
                                     const PlatformPixelFormat& format);
// Destroys the window with its timers. Messages still queued for it are dropped.
void PlatformDestroyWindow(PlatformWindow* window);
void PlatformShowWindow(PlatformWindow* window);
// Returns 1 and the client area's size, or 0.
int32_t PlatformGetClientSize(PlatformWindow* window, int32_t* width, int32_t* height);

// Waits for the next message for window: returns 1 with *message filled, 0 after
// PlatformPostQuitMessage on this thread, -1 when the window system fails. Timers fall due
// here, one timer message per expiry that finds the queue empty.
int32_t PlatformGetMessage(PlatformWindow* window, PlatformMessage* message);
// Adds the character messages a key-down implies (Escape gives the character 27, Return 13,
// Backspace 8, Tab 9); printable characters arrive as character messages of their own.
void PlatformTranslateMessage(const PlatformMessage* message);
// Hands message to its window's procedure (a timer with a tick function calls that instead).
intptr_t PlatformDispatchMessage(const PlatformMessage* message);
// Makes the calling thread's next PlatformGetMessage return 0.
void PlatformPostQuitMessage(int32_t exitCode);

// What a window procedure does with a message it does not handle itself. The close request
// does nothing here: whoever wants the window gone destroys it.
intptr_t PlatformDefaultWindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam);

// Queues message for window's thread. Callable from any thread. Returns 1, or 0 when the window
// does not exist (never created, or destroyed) or the queue is full.
int32_t PlatformPostMessage(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);
