// What reaches the application's handler on the window thread: keys typed into the render
// window, the window manager's close request, and window timers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine_fixture.h"
#include "platform/timer.h"
#include "platform/window_messages.h"

namespace {

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

std::string RenderWindowId() {
  std::string id = Run(std::string("xdotool search --name '^") + kTestWindowTitle + "$'");
  return id.substr(0, id.find('\n'));
}

}  // namespace

TEST_F(EngineTest, EscapeTypedIntoTheWindowArrivesAsCharacter27) {
  ASSERT_TRUE(Start());
  std::string window = RenderWindowId();
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window + " key Escape a").c_str()), 0);
  EXPECT_TRUE(WaitForMessage(PLATFORM_WM_CHAR, 27, 5000));
  EXPECT_TRUE(WaitForMessage(PLATFORM_WM_KEYDOWN, 0x1B, 0));
  EXPECT_TRUE(WaitForMessage(PLATFORM_WM_CHAR, 'a', 5000));
  EXPECT_TRUE(WaitForMessage(PLATFORM_WM_KEYDOWN, 'A', 0));
}

// What a window manager's close box sends: WM_DELETE_WINDOW. The handler hears it, and the
// window stays until the application ends the engine.
TEST_F(EngineTest, CloseRequestReachesTheHandlerAndKeepsTheWindow) {
  ASSERT_TRUE(Start());
  std::string window = RenderWindowId();
  ASSERT_FALSE(window.empty());
  std::string script =
      "from Xlib import display, X\n"
      "from Xlib.protocol import event\n"
      "d = display.Display(); w = d.create_resource_object('window', " + window + ")\n"
      "ev = event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),\n"
      "    data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))\n"
      "w.send_event(ev, event_mask=X.NoEventMask); d.flush()\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
  EXPECT_TRUE(WaitForMessage(PLATFORM_WM_CLOSE, 0, 5000));
  EXPECT_NE(engine.GetWindow(), nullptr);
  TestScene test(engine, 0, 0);
  EXPECT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(RenderWindowId(), window);
}

namespace {

std::atomic<int> ticks{0};
std::atomic<bool> tickedElsewhere{false};
std::thread::id windowThread;

void CountTick(PlatformWindow*, uintptr_t id) {
  if (id == 7) ticks++;
  if (std::this_thread::get_id() != windowThread) tickedElsewhere = true;
}

}  // namespace

// Set from this thread, ticking on the window thread; a timer without a tick function reaches
// the handler as a timer message.
TEST_F(EngineTest, WindowTimersTickOnTheWindowThreadUntilKilled) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(OnWindowThread([] { windowThread = std::this_thread::get_id(); }));
  PlatformWindow* window = engine.GetWindow();
  ASSERT_EQ(PlatformSetTimer(window, 7, 100, CountTick), 1);
  ASSERT_EQ(PlatformSetTimer(window, 8, 100, nullptr), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(650));
  EXPECT_EQ(PlatformKillTimer(window, 7), 1);
  EXPECT_EQ(PlatformKillTimer(window, 8), 1);
  int counted = ticks;
  EXPECT_GE(counted, 3);
  EXPECT_LE(counted, 7);
  EXPECT_FALSE(tickedElsewhere);
  EXPECT_TRUE(WaitForMessage(PLATFORM_WM_TIMER, 8, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ticks, counted) << "ticked after being killed";
  EXPECT_EQ(PlatformKillTimer(window, 7), 0);
  EXPECT_EQ(PlatformSetTimer(nullptr, 7, 100, CountTick), 0);
}
