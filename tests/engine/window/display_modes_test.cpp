// The display-mode logic over a table of modes: which modes are listed, and the order in which
// the fullscreen switch falls back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/display_modes.h"
#include "platform/window.h"

namespace {

// Runs ListDisplayDevices and SwitchToFullscreen against a scripted display, so that no real
// screen changes mode; only the last test asks the real window system. FakeDisplay hands out a
// DisplayModeDriver whose callbacks read its mode table, log each attempted change and let accept
// decide the outcome. Tests fill the table first, make the call, then compare the log and the
// restore count with what the fallback order demands.
struct Change {
  PlatformDisplayMode mode;
  uint32_t fields;
};

// A display with a fixed list of modes that accepts the changes accept() agrees to and records
// every attempt.
struct FakeDisplay {
  std::vector<PlatformDisplayMode> modes;
  bool (*accept)(const Change& change) = [](const Change&) { return true; };
  std::vector<Change> attempts;
  int restores = 0;

  // The driver carries a bare pointer to this object, so the display must stay alive and in place
  // while the driver is used.
  DisplayModeDriver Driver() {
    return {[](void* self, int32_t index, PlatformDisplayMode* mode) -> int32_t {
              auto& display = *static_cast<FakeDisplay*>(self);
              if (index < 0 || index >= static_cast<int32_t>(display.modes.size())) return 0;
              *mode = display.modes[index];
              return 1;
            },
            [](void* self, const PlatformDisplayMode& mode, uint32_t fields) -> int32_t {
              auto& display = *static_cast<FakeDisplay*>(self);
              // Logged before accept is asked, so refused attempts appear in the log as well.
              display.attempts.push_back({mode, fields});
              return display.accept(display.attempts.back()) ? 1 : 0;
            },
            [](void* self) { static_cast<FakeDisplay*>(self)->restores++; }, this};
  }
};

constexpr uint32_t kExact = PLATFORM_MODE_SIZE | PLATFORM_MODE_DEPTH | PLATFORM_MODE_REFRESH;
constexpr uint32_t kSizeAndDepth = PLATFORM_MODE_SIZE | PLATFORM_MODE_DEPTH;

std::vector<uint32_t> FieldsOf(const std::vector<Change>& attempts) {
  std::vector<uint32_t> fields;
  for (const Change& change : attempts) fields.push_back(change.fields);
  return fields;
}

}  // namespace

// The 8-bit mode is dropped, while the 60 and 75 Hz rows both stay although they are equal in the
// three values checked here.
TEST(DisplayModes, DirectColourModesAreListedInOrderWithDuplicates) {
  FakeDisplay display;
  display.modes = {{640, 480, 8, 60}, {640, 480, 16, 60}, {640, 480, 16, 75}, {800, 600, 32, 60}};
  K3DInstance instance;
  K3DDevice* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(ListDisplayDevices(instance, display.Driver(), &list, &count), 1);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(list->name, "Default");
  ASSERT_EQ(list->modeCount, 3);
  const int32_t expected[3][3] = {{640, 480, 16}, {640, 480, 16}, {800, 600, 32}};
  for (int32_t i = 0; i < 3; i++) {
    EXPECT_EQ(list->modes[i].width, expected[i][0]);
    EXPECT_EQ(list->modes[i].height, expected[i][1]);
    EXPECT_EQ(list->modes[i].bitsPerPixel, expected[i][2]);
  }
  // The caller owns the result, and the mode array needs its own delete before the list that
  // points to it goes.
  delete[] list->modes;
  delete[] list;
}

TEST(DisplayModes, NoDirectColourModeIsAFailure) {
  FakeDisplay display;
  K3DInstance instance;
  for (auto modes : {std::vector<PlatformDisplayMode>{{640, 480, 8, 60}, {800, 600, 4, 60}},
                     std::vector<PlatformDisplayMode>{}}) {
    display.modes = modes;
    // Deliberately wrong starting values: the failing call must overwrite them with null and 0,
    // not just leave them.
    K3DDevice* list = reinterpret_cast<K3DDevice*>(1);
    int32_t count = 5;
    EXPECT_EQ(ListDisplayDevices(instance, display.Driver(), &list, &count), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(instance.GetErrorText(), "No direct colour resolutions found for device");
  }
}

TEST(DisplayModes, FullscreenSwitchFallsBackFromExactModeToDepthThenSize) {
  struct Case {
    const char* name;
    bool (*accept)(const Change& change);
    int32_t result;
    std::vector<uint32_t> attempts;
    int restores;
  };
  // Modes 1 and 3 below match 640x480 at 32 bits, hence two kExact attempts when the first is
  // refused. The template follows with size and depth together, then depth alone and size alone.
  // Size alone is tried only once depth was accepted, and if size then fails, the depth change has
  // to be undone by one restore.
  const Case cases[] = {
      {"the listed mode is taken at once", [](const Change&) { return true; }, 1, {kExact}, 0},
      {"the second listed match is tried before any fallback",
       [](const Change& c) { return c.fields == kExact && c.mode.refreshRate == 75; }, 1,
       {kExact, kExact}, 0},
      {"the template with size and depth",
       [](const Change& c) { return c.fields == kSizeAndDepth; }, 1,
       {kExact, kExact, kSizeAndDepth}, 0},
      {"depth, then size",
       [](const Change& c) {
         return (c.fields & PLATFORM_MODE_REFRESH) == 0 && c.fields != kSizeAndDepth;
       },
       1, {kExact, kExact, kSizeAndDepth, PLATFORM_MODE_DEPTH, PLATFORM_MODE_SIZE}, 0},
      {"depth without size is undone",
       [](const Change& c) { return c.fields == PLATFORM_MODE_DEPTH; }, 0,
       {kExact, kExact, kSizeAndDepth, PLATFORM_MODE_DEPTH, PLATFORM_MODE_SIZE}, 1},
      {"no depth leaves the display alone", [](const Change&) { return false; }, 0,
       {kExact, kExact, kSizeAndDepth, PLATFORM_MODE_DEPTH}, 0},
  };
  for (const Case& c : cases) {
    FakeDisplay display;
    display.modes = {{1024, 768, 32, 60}, {640, 480, 32, 60}, {640, 480, 16, 60},
                     {640, 480, 32, 75}};
    display.accept = c.accept;
    EXPECT_EQ(SwitchToFullscreen(display.Driver(), 640, 480, 32), c.result) << c.name;
    EXPECT_EQ(FieldsOf(display.attempts), c.attempts) << c.name;
    EXPECT_EQ(display.restores, c.restores) << c.name;
    // Fallback attempts still carry the full requested mode; just the fields mask narrows what is
    // to be applied.
    for (const Change& change : display.attempts) {
      EXPECT_EQ(change.mode.width, 640) << c.name;
      EXPECT_EQ(change.mode.height, 480) << c.name;
      EXPECT_EQ(change.mode.bitsPerPixel, 32) << c.name;
    }
  }
}

// The template is the first listed match after mode 0, whose refresh rate it keeps.
TEST(DisplayModes, FallbackTemplateIsTheFirstMatchAfterModeZero) {
  FakeDisplay display;
  display.modes = {{640, 480, 32, 50}, {800, 600, 32, 60}, {640, 480, 32, 70}, {640, 480, 32, 85}};
  display.accept = [](const Change& c) { return c.fields == kSizeAndDepth; };
  ASSERT_EQ(SwitchToFullscreen(display.Driver(), 640, 480, 32), 1);
  // Modes 0, 2 and 3 are refused as exact matches, so the attempt at index 3 is the template, with
  // 70 Hz from mode 2.
  ASSERT_EQ(display.attempts.size(), 4u);
  EXPECT_EQ(display.attempts[3].mode.refreshRate, 70);

  display.modes = {{640, 480, 32, 50}, {800, 600, 32, 60}};
  display.attempts.clear();
  ASSERT_EQ(SwitchToFullscreen(display.Driver(), 640, 480, 32), 1);
  EXPECT_EQ(display.attempts.back().mode.refreshRate, 50);
}

// A page lists windowed sizes beside the screen's own, which may be the same size: the row
// chosen, windowed or not, is the one switched to, and it is listed as it came.
TEST(DisplayModes, WindowedAndScreenRowsOfOneSizeStayApart) {
  FakeDisplay display;
  display.modes = {{800, 600, 32, 0, true}, {1024, 768, 32, 0, true}, {800, 600, 32, 0, false}};
  K3DInstance instance;
  K3DDevice* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(ListDisplayDevices(instance, display.Driver(), &list, &count), 1);
  ASSERT_EQ(list->modeCount, 3);
  EXPECT_TRUE(list->modes[0].windowed);
  EXPECT_FALSE(list->modes[2].windowed);
  delete[] list->modes;
  delete[] list;
  // Rows 0 and 2 differ in the windowed flag alone; a single attempt with the requested flag shows
  // that the other row was skipped, not tried first.
  for (bool windowed : {true, false}) {
    display.attempts.clear();
    ASSERT_EQ(SwitchToFullscreen(display.Driver(), 800, 600, 32, windowed), 1);
    ASSERT_EQ(display.attempts.size(), 1u);
    EXPECT_EQ(display.attempts[0].mode.windowed, windowed);
  }
}

// Without a display the window system does not quietly open one that shows nothing (SDL would
// pick its off-screen driver), so a show cannot start unseen with no way to stop it.
TEST(WindowSystem, DoesNotOpenWithoutADisplay) {
  // All three variables go, since SDL_VIDEODRIVER could name a driver even without a display. The
  // change lasts for the rest of the test process.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(PlatformOpenWindowSystem(), 0);
  K3DInstance instance;
  K3DDevice* list = nullptr;
  int32_t count = 0;
  // With no window system open, enumeration fails with the same error as a table without direct
  // colour modes.
  EXPECT_EQ(instance.EnumerateDevices(&list, &count), 0);
  EXPECT_STREQ(instance.GetErrorText(), "No direct colour resolutions found for device");
}
