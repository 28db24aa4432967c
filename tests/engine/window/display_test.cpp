// Display modes on a real X server with modes added through XRandR: the list, and the
// fullscreen switch to a mode and back.
#include "engine_fixture.h"

TEST_F(EngineTest, ModesAreListedAsTheDisplayReportsThemWithDuplicates) {
  AddDisplayModes({{800, 600, 60}, {640, 480, 75}});
  ASSERT_EQ(engine.EnumerateDevices(&devices, &deviceCount), 1) << engine.GetErrorText();
  ASSERT_EQ(deviceCount, 1);
  EXPECT_STREQ(devices->name, "Default");
  std::vector<std::vector<int32_t>> listed;
  for (int32_t i = 0; i < devices->modeCount; i++) {
    const K3DDisplayMode& mode = devices->modes[i];
    listed.push_back({mode.width, mode.height, mode.bitsPerPixel});
  }
  const std::vector<std::vector<int32_t>> expected = {
      {1024, 768, 24}, {800, 600, 24}, {640, 480, 24}, {640, 480, 24}};
  EXPECT_EQ(listed, expected);
}

TEST_F(EngineTest, FullscreenSwitchesToTheModeAndBackAtKill) {
  AddDisplayModes({{800, 600, 60}});
  int width = 0, height = 0;
  ScreenSize(&width, &height);
  ASSERT_EQ(width, 1024);
  ASSERT_TRUE(Start(800, 600));
  ScreenSize(&width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_EQ(engine.width, 800);
  EXPECT_EQ(engine.height, 600);
  ASSERT_EQ(engine.Kill(), 1);
  ScreenSize(&width, &height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
}
