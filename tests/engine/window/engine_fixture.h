// A running engine for tests: an X server with extra display modes, the engine started on a
// chosen mode, a message handler that records what reaches it, and a way to run code on the
// window thread (where the OpenGL context is current) to read the framebuffer back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/k3d.h"

struct _XDisplay;

// The title the tests give the render window, to find it with xdotool.
inline constexpr const char kTestWindowTitle[] = "Emberbox engine test";

struct Rgb {
  int red, green, blue;
};
std::ostream& operator<<(std::ostream& out, const Rgb& colour);
bool Near(const Rgb& a, const Rgb& b, int tolerance = 3);

// What the test handler saw, in order.
struct SeenMessage {
  uint32_t message;
  uintptr_t wParam;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds WxH modes at the given refresh rates to the X server, for as long as the test runs.
  void AddDisplayModes(const std::vector<std::vector<int>>& modes);
  // Lists the devices and starts the engine on the first mode of width x height; true on
  // success.
  bool Start(int32_t width = 640, int32_t height = 480);
  // Runs job on the window thread and waits for it (at most 10 s).
  bool OnWindowThread(const std::function<void()>& job);
  // Posts job to the window thread without waiting.
  void PostToWindowThread(std::function<void()>* job);
  // The presented frame as the X server shows it, bottom row first (as OpenGL counts rows),
  // 3 bytes per pixel.
  std::vector<uint8_t> ReadFrame();
  Rgb PixelAt(const std::vector<uint8_t>& frame, int x, int y) const;
  Rgb ReadPixel(int x, int y);
  // Size of the X screen as XRandR reports it now.
  void ScreenSize(int* width, int* height);
  // Messages the handler received, and waiting for one.
  std::vector<SeenMessage> Seen();
  bool WaitForMessage(uint32_t message, uintptr_t wParam, int timeoutMs);

  K3DInstance engine;
  K3DDevice* devices = nullptr;
  int32_t deviceCount = 0;
  _XDisplay* modeHolder = nullptr;  // keeps the added modes alive
};

// Sets triangle index of object to the three positions (counter-clockwise = front) on vertices
// 3 * index .. 3 * index + 2 with normals +z, enabling the triangle and its vertices.
void SetTriangle(K3DObject* object, int32_t index, K3DVector a, K3DVector b, K3DVector c);
// Two triangles (first, first + 1) covering the square with corners (x0, y0) and (x1, y1) at
// depth z, facing +z.
void SetQuad(K3DObject* object, int32_t first, float x0, float y0, float x1, float y1, float z);

// A small scene that the renderer tests shape as they need: a camera at the origin looking
// down -z with default planes, one object, a white directional light shining down -z.
struct TestScene {
  explicit TestScene(K3DInstance& engine, int32_t triangles = 2, int32_t vertices = 6,
                     int32_t objects = 1, int32_t children = 0);
  ~TestScene();
  void SetTriangle(int32_t index, K3DVector a, K3DVector b, K3DVector c) {
    ::SetTriangle(object, index, a, b, c);
  }
  void SetQuad(int32_t first, float x0, float y0, float x1, float y1, float z) {
    ::SetQuad(object, first, x0, y0, x1, y1, z);
  }

  K3DInstance& engine;
  K3DScene* scene;
  K3DCamera* camera;
  K3DObject* object;
};
