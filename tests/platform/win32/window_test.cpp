// The Win32 backend's windows: classes, the message loop with posted requests, translation of
// Escape, the close request, the quit that ends a loop filtered to one window, timers set from
// another thread, the cursor, display modes and an OpenGL context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <vector>

#include "platform/display_modes.h"
#include "platform/gl_context.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "platform/window_messages.h"

#include <windows.h>

namespace {

// Puts a real window through the platform's message loop, one fresh window for each test. The
// tests post messages or set timers, some from a second thread, and then run the loop on the
// thread that created the window, because Windows delivers a window's messages there. Record keeps
// the messages of interest in the shared list, and the timer callback reports through the two
// atomics, so both must be reset before use. The loop ends on a quit or on a marker message the
// test posted itself.
struct Seen {
  uint32_t message;
  uintptr_t wParam;
};
std::vector<Seen> seen;  // what the procedure was handed, in order
// Atomic because the test has to detect a callback on the wrong thread; with plain variables that
// very case would be a data race.
std::atomic<uint64_t> tickThread{0};
std::atomic<int32_t> ticks{0};

// Messages it records are answered with 0 and go no further. This matters for the close request,
// which Windows by default answers by destroying the window; everything else gets the default
// handling.
intptr_t Record(PlatformWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == PLATFORM_WM_CHAR || message == PLATFORM_WM_CLOSE ||
      message == PLATFORM_WM_USER + 208) {
    seen.push_back({message, wParam});
    return 0;
  }
  return PlatformDefaultWindowProc(window, message, wParam, lParam);
}

// Exists for its address: it is offered for a class name that already belongs to Record, and that
// registration has to be refused.
intptr_t Other(PlatformWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

class Window : public testing::Test {
 protected:
  // The steps depend on each other: the class needs the cursor, and the window needs the class.
  // The list is cleared because it is global and would otherwise still hold the previous test's
  // messages.
  void SetUp() override {
    seen.clear();
    ASSERT_EQ(PlatformOpenWindowSystem(), 1);
    cursor = PlatformLoadArrowCursor();
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(PlatformRegisterWindowClass("Win32Test", Record, cursor), 1);
    window = PlatformCreateWindow("Win32Test", "Win32 test", 0, 0, 160, 120, {32, 16, 1});
    ASSERT_NE(window, nullptr);
    PlatformShowWindow(window);
  }
  void TearDown() override {
    PlatformDestroyWindow(window);
    PlatformCloseWindowSystem();
  }
  // Takes and dispatches messages until the loop reports quit; false if it reported an error.
  bool RunUntilQuit() {
    PlatformMessage message;
    int32_t result;
    // The result has three cases: positive for a message, 0 for quit, negative for an error. The
    // last two both end the loop, so the comparison after it tells them apart.
    while ((result = PlatformGetMessage(window, &message)) > 0) {
      PlatformTranslateMessage(&message);
      PlatformDispatchMessage(&message);
    }
    return result == 0;
  }

  PlatformCursor* cursor = nullptr;
  PlatformWindow* window = nullptr;
};

TEST_F(Window, AClassRegistersAgainOnlyWithItsOwnProcedure) {
  EXPECT_EQ(PlatformRegisterWindowClass("Win32Test", Record, cursor), 1);
  EXPECT_EQ(PlatformRegisterWindowClass("Win32Test", Other, cursor), 0);
  EXPECT_EQ(PlatformCreateWindow("NoSuchClass", "x", 0, 0, 10, 10, {32, 16, 1}), nullptr);
  int32_t width = 0, height = 0;
  // The client area measures exactly the 160 by 120 asked for at creation, so the requested size
  // excludes the frame and title bar.
  ASSERT_EQ(PlatformGetClientSize(window, &width, &height), 1);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
}

TEST_F(Window, PostedRequestsEscapeAndCloseArriveInOrderUntilTheQuit) {
  uint64_t id = 0;
  PlatformThread* poster = PlatformStartThread(
      "poster",
      [](void* opaque) -> int32_t {
        auto* target = static_cast<PlatformWindow*>(opaque);
        PlatformPostMessage(target, PLATFORM_WM_USER + 208, 1, 0);
        // Escape as the keyboard gives it: the key, with its scan code, then translation.
        PlatformPostMessage(target, PLATFORM_WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PlatformPostMessage(target, PLATFORM_WM_CLOSE, 0, 0);
        PlatformPostMessage(target, PLATFORM_WM_USER + 208, 2, 0);
        // Windows normally sends this message straight to the procedure; posting it puts it in the
        // queue, where the loop below can see it in its turn.
        PlatformPostMessage(target, PLATFORM_WM_DESTROY, 0, 0);
        return 1;
      },
      window, &id);
  ASSERT_NE(poster, nullptr);
  // Waiting for the poster first means all five messages are queued before the loop starts, which
  // makes the order below predictable.
  PlatformJoinThread(poster);
  // The destroy message posts the quit, as the engine's window procedure does.
  PlatformMessage message;
  while (PlatformGetMessage(window, &message) > 0) {
    if (message.message == PLATFORM_WM_DESTROY) {
      // A quit belongs to the thread that asks for it, so it is requested here on the loop's own
      // thread. Skipping the dispatch keeps the message from the window procedure; the window
      // itself still exists.
      PlatformPostQuitMessage(0);
      continue;
    }
    // Must precede the dispatch: this turns the Escape key-down into a character message. The
    // key-down is dispatched as well, but Record passes it on unrecorded.
    PlatformTranslateMessage(&message);
    PlatformDispatchMessage(&message);
  }
  // The character that translation makes is queued behind what was posted already, and the
  // quit comes only once the queue is empty.
  ASSERT_EQ(seen.size(), 4u);
  // The queue starts as request 1, key, close, request 2, destroy. Translating the key adds the
  // character after the destroy, so the loop meets the destroy, asks to quit, and still receives
  // the character before the quit arrives.
  EXPECT_EQ(seen[0].message, PLATFORM_WM_USER + 208u);
  EXPECT_EQ(seen[0].wParam, 1u);
  EXPECT_EQ(seen[1].message, PLATFORM_WM_CLOSE);
  EXPECT_EQ(seen[2].message, PLATFORM_WM_USER + 208u);
  EXPECT_EQ(seen[2].wParam, 2u);
  EXPECT_EQ(seen[3].message, PLATFORM_WM_CHAR);
  EXPECT_EQ(seen[3].wParam, 27u);
  EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(window)))
      << "the close request left the window to its owner";
}

TEST_F(Window, TimerSetFromAnotherThreadTicksOnTheWindowsThread) {
  ticks = 0;
  tickThread = 0;
  uint64_t id = 0;
  PlatformThread* setter = PlatformStartThread(
      "setter",
      [](void* opaque) -> int32_t {
        // The thread's result is the result of setting the timer, checked through the join. The
        // callback captures nothing, so it can reach the test only through the globals.
        return PlatformSetTimer(static_cast<PlatformWindow*>(opaque), 12345678, 20,
                                [](PlatformWindow* target, uintptr_t timer) {
                                  tickThread = GetCurrentThreadId();
                                  // Ticks of another id are not counted. On the third tick the
                                  // timer is stopped and the quit requested from inside the
                                  // callback, which runs during dispatch and so ends the loop that
                                  // called it.
                                  if (timer == 12345678 && ++ticks == 3) {
                                    PlatformKillTimer(target, timer);
                                    PlatformPostQuitMessage(0);
                                  }
                                });
      },
      window, &id);
  ASSERT_NE(setter, nullptr);
  ASSERT_EQ(PlatformJoinThread(setter), 1);
  ASSERT_TRUE(RunUntilQuit());
  EXPECT_EQ(ticks.load(), 3);
  EXPECT_EQ(tickThread.load(), GetCurrentThreadId());
  EXPECT_EQ(PlatformKillTimer(window, 12345678), 0) << "killed already";
  EXPECT_STREQ(PlatformSetTimerCall, "SetTimer()");
  EXPECT_STREQ(PlatformKillTimerCall, "KillTimer()");
}

TEST_F(Window, CursorHidesOnceAndShowsAgainOnTheWindowsThread) {
  EXPECT_EQ(PlatformHideCursor(), 1);
  EXPECT_EQ(PlatformHideCursor(), 0) << "hidden already";
  ASSERT_EQ(PlatformShowCursor(window), 1);
  // Serves as an end marker: anything queued earlier, including whatever showing the cursor may
  // have posted, is dispatched before the loop reaches it.
  PlatformPostMessage(window, PLATFORM_WM_DESTROY, 0, 0);
  PlatformMessage message;
  while (PlatformGetMessage(window, &message) > 0 && message.message != PLATFORM_WM_DESTROY) {
    PlatformDispatchMessage(&message);
  }
  // ShowCursor returns the new display count, so -1 after one decrement proves it stood at 0. The
  // following call undoes the decrement.
  EXPECT_EQ(ShowCursor(FALSE), -1) << "the count was back at 0";
  ShowCursor(TRUE);
}

TEST_F(Window, DestroyedWindowTakesNoMorePosts) {
  PlatformWindow* other = PlatformCreateWindow("Win32Test", "other", 0, 0, 10, 10, {32, 16, 1});
  ASSERT_NE(other, nullptr);
  PlatformDestroyWindow(other);
  // The old pointer is used only as a handle value here; Windows no longer knows it, so posting
  // and setting a timer both report 0.
  EXPECT_EQ(PlatformPostMessage(other, PLATFORM_WM_USER, 0, 0), 0);
  EXPECT_EQ(PlatformSetTimer(other, 1, 100, nullptr), 0);
}

TEST_F(Window, ListedModeIsSetAndTheDesktopsRestored) {
  PlatformDisplayMode first{};
  ASSERT_EQ(PlatformGetDisplayMode(0, &first), 1);
  EXPECT_GT(first.width, 0);
  // Mode 0 was read above, so counting starts at 1. The loop stops at the first index refused,
  // which makes count both the number of modes and the first index past the end.
  int32_t count = 1;
  PlatformDisplayMode mode{};
  while (PlatformGetDisplayMode(count, &mode)) count++;
  EXPECT_EQ(PlatformGetDisplayMode(count, &mode), 0);
  EXPECT_EQ(PlatformGetDisplayMode(-1, &mode), 0);
  // The desktop's own mode, as the engine would ask for it.
  DEVMODEA desktop = {};
  // EnumDisplaySettingsA requires the structure's size to be filled in before the call.
  desktop.dmSize = sizeof desktop;
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop));
  PlatformDisplayMode wanted = {static_cast<int32_t>(desktop.dmPelsWidth),
                                static_cast<int32_t>(desktop.dmPelsHeight),
                                static_cast<int32_t>(desktop.dmBitsPerPel), 0};
  // Asking for the mode the desktop already has exercises the whole change without depending on
  // which other modes the display offers.
  EXPECT_EQ(PlatformChangeDisplayMode(window, wanted, PLATFORM_MODE_SIZE | PLATFORM_MODE_DEPTH), 1);
  EXPECT_EQ(PlatformChangeDisplayMode(window, {123, 45, 32, 0}, PLATFORM_MODE_SIZE), 0)
      << "a size the display does not have";
  PlatformRestoreDisplayMode();
}

TEST_F(Window, OpenGlContextOnTheWindowDrawsAndSwaps) {
  PlatformGlContext* context = PlatformCreateGlContext(window);
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(PlatformMakeGlContextCurrent(window, context), 1);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // glGetString returns null when no context is current, so this shows that the context really
  // works on this thread.
  ASSERT_NE(version, nullptr);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t pixel[4] = {};
  // Read before the swap, since the back buffer's contents are undefined afterwards. The clear
  // colour's red of 1.0 reads back as 255 and its green of 0.0 as 0.
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  PlatformSwapBuffers(window);
  // The context is detached from the thread before it is deleted.
  PlatformReleaseGlContext(window);
  PlatformDeleteGlContext(context);
}

}  // namespace
