// The engine's requests: Init, Render and Kill round trips, their texts and time-outs, and the
// profiling rates.
#include <SDL.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine_fixture.h"
#include "platform/window.h"

using std::chrono::steady_clock;

TEST_F(EngineTest, InitRenderKillRoundTripWithTheirTexts) {
  EXPECT_STREQ(engine.GetErrorText(), "No Error");
  ASSERT_TRUE(Start());
  EXPECT_NE(engine.GetWindow(), nullptr);
  EXPECT_EQ(engine.width, 640);
  EXPECT_EQ(engine.height, 480);

  // The cursor is hidden while the engine runs; Kill has it shown again this way.
  int cursor = -1;
  EXPECT_EQ(engine.savedCursorCount, 1);
  ASSERT_TRUE(OnWindowThread([&] { cursor = SDL_ShowCursor(SDL_QUERY); }));
  EXPECT_EQ(cursor, SDL_DISABLE);
  EXPECT_EQ(PlatformShowCursor(engine.GetWindow()), 1);
  ASSERT_TRUE(OnWindowThread([&] { cursor = SDL_ShowCursor(SDL_QUERY); }));
  EXPECT_EQ(cursor, SDL_ENABLE);

  TestScene test(engine);
  test.SetQuad(0, -1, -1, 1, 1, -3);
  EXPECT_EQ(engine.Render(test.scene), 1);
  EXPECT_STREQ(engine.GetErrorText(), "No Error");
  EXPECT_FALSE(Near(ReadPixel(320, 240), {0, 0, 0}));

  // A frame rejected before drawing still answers the request.
  EXPECT_EQ(engine.Render(nullptr), 1);
  EXPECT_STREQ(engine.GetErrorText(), "Not a valid scene");
  test.scene->SetActiveCamera(nullptr);
  EXPECT_EQ(engine.Render(test.scene), 1);
  EXPECT_STREQ(engine.GetErrorText(), "No active camera with which to render scene");

  EXPECT_EQ(engine.Kill(), 1) << engine.GetErrorText();
  EXPECT_EQ(engine.GetWindow(), nullptr);
  EXPECT_EQ(engine.Kill(), 0);
  EXPECT_STREQ(engine.GetErrorText(), "No rendering window exists to shutdown");
  EXPECT_EQ(engine.Render(test.scene), 0);
  EXPECT_STREQ(engine.GetErrorText(), "No render window found to render in");

  // The engine starts again after Kill.
  test.scene->SetActiveCamera(test.camera);
  ASSERT_TRUE(Start());
  EXPECT_EQ(engine.Render(test.scene), 1);
  EXPECT_FALSE(Near(ReadPixel(320, 240), {0, 0, 0}));
}

TEST_F(EngineTest, RequestsBeforeInitFailAtOnce) {
  K3DScene* scene = engine.NewScene(1, 0);
  auto start = steady_clock::now();
  EXPECT_EQ(engine.Render(scene), 0);
  EXPECT_STREQ(engine.GetErrorText(), "No render window found to render in");
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(4)) << "waited for a time-out";
  EXPECT_EQ(engine.Kill(), 0);
  EXPECT_STREQ(engine.GetErrorText(), "No rendering window exists to shutdown");
  engine.DeleteScene(scene);
}

// The window thread is kept busy for 6 s: the render times out after 5 s and the caller goes
// on changing its scene, as the effect does; the request it gave up is never drawn (it would
// read the scene while it changes), and the next render returns once its own frame is done.
TEST_F(EngineTest, RenderTimesOutAndTheNextRenderStillWorks) {
  ASSERT_TRUE(Start());
  TestScene test(engine);
  test.SetQuad(0, -1, -1, 1, 1, -3);
  ASSERT_EQ(engine.Render(test.scene), 1);
  uint64_t framesBefore = K3DProfiling.frames;

  std::function<void()> stall = [] { std::this_thread::sleep_for(std::chrono::seconds(6)); };
  PostToWindowThread(&stall);
  auto start = steady_clock::now();
  EXPECT_EQ(engine.Render(test.scene), 0);
  EXPECT_STREQ(engine.GetErrorText(), "Timed out waiting for render");
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(4900));
  // The next frame's changes, made while the window thread is still held up.
  for (int frame = 0; frame < 50; frame++) test.SetQuad(0, -1, -1, 1, 1 - frame * 0.01f, -3);

  EXPECT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(K3DProfiling.frames, framesBefore + 1) << "the abandoned frame was drawn";
  EXPECT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(K3DProfiling.frames, framesBefore + 2);
}

// 640 x 480 at 16 bits is not among the display's modes (it offers 24), so the fullscreen
// switch fails and start-up ends without answering.
TEST_F(EngineTest, StartUpFailureEndsInitWithTheTimeOutText) {
  K3DDevice device = {"Default", nullptr, 0};
  K3DDisplayMode unavailable = {640, 480, 16};
  auto start = steady_clock::now();
  EXPECT_EQ(engine.Init(nullptr, &device, &unavailable), 0);
  EXPECT_STREQ(engine.GetErrorText(), "Timed out waiting for initialisation");
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(9900));
  EXPECT_EQ(engine.GetWindow(), nullptr);
  EXPECT_EQ(engine.Kill(), 0);
  EXPECT_STREQ(engine.GetErrorText(), "No rendering window exists to shutdown");
  int width = 0, height = 0;
  ScreenSize(&width, &height);
  EXPECT_EQ(width, 1024) << "a half-done switch was left behind";
  EXPECT_EQ(height, 768);
  ASSERT_TRUE(Start());
}

TEST_F(EngineTest, ProfilingCountsFramesAndTriangles) {
  ASSERT_TRUE(Start());
  TestScene test(engine, 50, 150);
  for (int32_t i = 0; i < 50; i++) {
    float x = -2.0f + 0.08f * i;
    test.SetTriangle(i, {x, -0.5f, -4}, {x + 0.07f, -0.5f, -4}, {x, 0.5f, -4});
  }
  engine.StartProfiling();
  for (int frame = 0; frame < 100; frame++) ASSERT_EQ(engine.Render(test.scene), 1);
  engine.StopProfiling();
  EXPECT_EQ(K3DProfiling.frames, 100u);
  EXPECT_EQ(K3DProfiling.triangles, 5000u);
  EXPECT_EQ(K3DProfiling.batches, 100u);
  long elapsed = K3DProfiling.stopClock - K3DProfiling.startClock;
  ASSERT_GT(elapsed, 0);
  EXPECT_DOUBLE_EQ(engine.GetFramesPerSecond(), 100 * 1000.0 / elapsed);

  // The same counts over exactly two seconds.
  K3DProfiling.stopClock = K3DProfiling.startClock + 2000;
  EXPECT_DOUBLE_EQ(engine.GetFramesPerSecond(), 50.0);
  EXPECT_DOUBLE_EQ(engine.GetPolygonsPerSecond(), 2500.0);
  K3DProfiling.stopClock = K3DProfiling.startClock;
  EXPECT_EQ(engine.GetFramesPerSecond(), 0.0);
  EXPECT_EQ(engine.GetPolygonsPerSecond(), 0.0);

  // Hours of show send more triangles than 32 bits count: a frame just below 2^32 goes past.
  K3DProfiling.triangles = (uint64_t{1} << 32) - 10;
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(K3DProfiling.triangles, (uint64_t{1} << 32) + 40);
  K3DProfiling.stopClock = K3DProfiling.startClock + 1000;
  EXPECT_DOUBLE_EQ(engine.GetPolygonsPerSecond(), 4294967336.0);
}
