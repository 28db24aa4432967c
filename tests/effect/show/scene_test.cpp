// Scene construction, the overlay quad and its placement in front of the camera, and one frame
// of the effect up to the render request, all without a window.
#include <gtest/gtest.h>

#include <cmath>

#include "services/clock.h"
#include "services/exit.h"
#include "effect/case_table.h"
#include "effect/effect_loop.h"
#include "effect/fire_volume.h"
#include "effect/polygonise.h"
#include "effect/scene.h"
#include "effect/timeline.h"

namespace {

bool Same(const K3DColour& a, const K3DColour& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Compares component by component with an absolute tolerance, so a failure names the axis that is
// off. Callers pass a wider tolerance where the values are larger or come from trigonometry.
void ExpectNear(const K3DVector& a, const K3DVector& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Builds the global Show afresh for each test on an engine that the fixture itself owns.
// EngineInstance has to be set before BuildScene, which gets its scene, objects and texture from
// that engine's factory methods.
class Scene : public testing::Test {
 protected:
  void SetUp() override {
    EngineInstance = &engine;
    BuildScene();
  }
  // The engine is a member and dies with the fixture, so the global pointer is cleared here,
  // before it would dangle.
  void TearDown() override { EngineInstance = nullptr; }

  K3DInstance engine;  // never started: the factory needs no window
};

TEST_F(Scene, HoldsTheFireObjectThenTheOverlayAndItsOneCamera) {
  ASSERT_NE(Show.scene, nullptr);
  EXPECT_EQ(Show.scene->objectCount, 2);
  EXPECT_EQ(Show.scene->GetObject(0), Show.fire.object);
  EXPECT_EQ(Show.scene->GetObject(1), Show.overlay);
  EXPECT_EQ(Show.scene->GetActiveCamera(), Show.scene->GetCamera(0));
  EXPECT_EQ(Show.camera, Show.scene->GetCamera(0));
  // The fire's lattice runs from -150 to 150 on each axis, so at z = 450 the camera stands 300 in
  // front of its nearest face.
  ExpectNear(Show.camera->GetPosition(), {0, 0, 450});
  // Everything else of the camera keeps the engine's defaults.
  EXPECT_EQ(Show.camera->GetNearPlane(), 1.0f);
  EXPECT_EQ(Show.camera->GetFarPlane(), 1000.0f);
  EXPECT_EQ(Show.camera->GetHorizontalFieldOfView(), 45.0f);
  EXPECT_TRUE(Show.fire.object->IsEnabled());
  EXPECT_TRUE(Show.overlay->IsEnabled());
}

TEST_F(Scene, TheFirePoolsStartEnabledRedAndNothingIsDrawn) {
  EXPECT_EQ(Show.fire.object->activeTriangles, 0);
  ASSERT_EQ(Show.fire.object->GetVertexCapacity(), kFireVertexLimit);
  ASSERT_EQ(Show.fire.object->GetTriangleCapacity(), kFireTriangleLimit);
  // Mismatches are counted and checked once after the loops, so a broken pool gives one failure
  // with a number instead of one for every vertex or triangle.
  int wrongVertices = 0, wrongTriangles = 0;
  for (int32_t i = 0; i < kFireVertexLimit; ++i) {
    K3DVertex* vertex = Show.fire.object->GetVertex(i);
    const K3DVector n = vertex->GetNormal();
    // Entry i of the look-up array must be the pool's own vertex i: the surface build hands
    // vertices out by counting through that array, while the object is addressed by index.
    if (Show.fire.vertexLUT[i] != vertex || !vertex->IsEnabled() || n.x != 0 || n.y != 0 || n.z != 1) {
      ++wrongVertices;
    }
  }
  for (int32_t i = 0; i < kFireTriangleLimit; ++i) {
    K3DTriangle* triangle = Show.fire.object->GetTriangle(i);
    bool red = true;
    for (int32_t corner = 0; corner < 3; ++corner) {
      red = red && Same(triangle->GetColour(corner), {255, 0, 0, 200});
    }
    if (Show.fire.triangleLUT[i] != triangle || !triangle->IsEnabled() || !red) ++wrongTriangles;
  }
  EXPECT_EQ(wrongVertices, 0);
  EXPECT_EQ(wrongTriangles, 0);
}

TEST_F(Scene, TheFireLightIsADirectionalLightWithGreyAmbient) {
  ASSERT_EQ(Show.fireLight, Show.fire.object->GetLight(0));
  EXPECT_TRUE(Show.fireLight->IsEnabled());
  EXPECT_EQ(Show.fireLight->type, 0);
  EXPECT_TRUE(Same(Show.fireLight->ambient, {100, 100, 100, 255}));
  EXPECT_TRUE(Same(Show.fireLight->diffuse, {255, 255, 255, 255}));  // the engine's default
  ExpectNear(Show.fireLight->GetPosition(), {0, 0, 600});
}

TEST_F(Scene, TheSurfaceBuildFindsItsTablesPlanesAndAColdFire) {
  EXPECT_NE(Show.fire.planes, nullptr);
  // Case 1 has a single hot corner, which one triangle cuts off; in case 255 all eight corners are
  // hot, so no surface passes through the cube.
  EXPECT_EQ(CaseTable[1].triangleCount, 1);
  EXPECT_EQ(CaseTable[255].triangleCount, 0);
  // With every source on the origin, the middle of the lattice, the normals point straight out
  // from the centre of the fire.
  for (const K3DVector& source : Show.fire.normalSources) ExpectNear(source, {0, 0, 0});
  // The indices are layer, z and x: layer 20 is the topmost one the lattice shows, and 9, 9 is the
  // middle of its 19 by 19 points.
  EXPECT_EQ(FireField.heat[20][9][9], 0);
  EXPECT_EQ(FireField.seedMask[9][9], 0xFF);
}

TEST_F(Scene, TheOverlayMapsItsImageRightToLeftWithTheFirstRowOnTop) {
  EXPECT_EQ(Show.overlayWidth, 256);
  EXPECT_EQ(Show.overlayHeight, 256);
  EXPECT_EQ(Show.overlayTexture->GetImage(), nullptr);  // until the first frame
  struct Corner {
    int32_t vertex;
    K3DPoint texel;
  };
  // The triangles share the edge between vertices 1 and 2. Vertices 0 and 2 lie at negative x in
  // the overlay's own space yet take texel x = 256. The overlay is turned round to face the
  // camera, which swaps its left and right, so the image reads the right way on screen.
  const Corner expected[2][3] = {{{0, {256, 0}}, {1, {0, 0}}, {2, {256, 256}}},
                                 {{1, {0, 0}}, {3, {0, 256}}, {2, {256, 256}}}};
  for (int32_t t = 0; t < 2; ++t) {
    K3DTriangle* triangle = Show.overlay->GetTriangle(t);
    EXPECT_TRUE(triangle->IsEnabled());
    EXPECT_EQ(triangle->GetTexture(), Show.overlayTexture);
    EXPECT_EQ(triangle->GetMaterial(), nullptr);
    for (int32_t corner = 0; corner < 3; ++corner) {
      EXPECT_EQ(triangle->GetVertex(corner), Show.overlay->GetVertex(expected[t][corner].vertex));
      EXPECT_EQ(triangle->GetTexCoord(corner).x, expected[t][corner].texel.x);
      EXPECT_EQ(triangle->GetTexCoord(corner).y, expected[t][corner].texel.y);
      EXPECT_TRUE(Same(triangle->GetColour(corner), {255, 255, 255, 255}));
    }
  }
  for (int32_t v = 0; v < 4; ++v) EXPECT_TRUE(Show.overlay->GetVertex(v)->IsEnabled());
}

TEST_F(Scene, TheOverlayFillsTheDefaultCamerasViewJustBehindTheNearPlane) {
  K3DCamera camera;
  camera.SetPosition({10, 20, 30});
  PlaceOverlay(Show.overlay, &camera, OVERLAY_FOREGROUND);
  // The default 45 degrees act as a half angle: w = d * tan(45) = d, and h = d * tan(33.83) =
  // 1.00747 * 0.6703 = 0.6753. The distance d is just over the near plane's 1.
  const float d = 1.0074693f, w = 1.0074693f, h = 0.6753f;
  ExpectNear(Show.overlay->GetVertex(0)->GetPosition(), {-w, h, 0}, 1e-4f);
  ExpectNear(Show.overlay->GetVertex(1)->GetPosition(), {w, h, 0}, 1e-4f);
  ExpectNear(Show.overlay->GetVertex(2)->GetPosition(), {-w, -h, 0}, 1e-4f);
  ExpectNear(Show.overlay->GetVertex(3)->GetPosition(), {w, -h, 0}, 1e-4f);
  // The default camera looks along -z, so the overlay's centre is d below the camera's z of 30.
  // The vertices above stay in the overlay's own space and don't move with the camera.
  ExpectNear(Show.overlay->GetPosition(), {10, 20, 30 - d}, 1e-4f);
  ExpectNear(Show.overlay->GetDirection(), {0, 0, 1});  // back at the camera
  // Its normals point along its own -z axis, which faces the camera.
  for (int32_t v = 0; v < 4; ++v) ExpectNear(Show.overlay->GetVertex(v)->GetNormal(), {0, 0, -1});
}

TEST_F(Scene, TheBackgroundOverlaySitsJustBeforeTheFarPlane) {
  K3DCamera camera;
  camera.SetDirection({1, 0, 0});
  PlaceOverlay(Show.overlay, &camera, OVERLAY_BACKGROUND);
  // 999 is the depth between the default planes at 1 and 1000; a kOverlayDepthEpsilon share of it
  // is taken back from the far plane.
  const float d = 1000.0f - 999.0f * kOverlayDepthEpsilon;
  ExpectNear(Show.overlay->GetPosition(), {d, 0, 0}, 1e-3f);
  ExpectNear(Show.overlay->GetDirection(), {-1, 0, 0});
  // Half the width is again d, and half the height is d times the tangent of the vertical half
  // angle, with 0.017453292 turning degrees into radians. At this distance that is about 670,
  // hence the wider tolerance.
  ExpectNear(Show.overlay->GetVertex(1)->GetPosition(), {d, d * std::tan(33.834587f * 0.017453292f), 0},
             1e-2f);
}

#if GTEST_HAS_DEATH_TEST  // how the program ends is watched from a child process
TEST_F(Scene, AnyOtherOverlayModeEndsTheProgram) {
  K3DCamera camera;
  EXPECT_EXIT(PlaceOverlay(Show.overlay, &camera, 2), testing::ExitedWithCode(1),
              "^Korvo Umbra Nox Demo Error: Bad scene type\n$");
}

#endif  // GTEST_HAS_DEATH_TEST

// A size is taken or refused as a pair, and a refused pair leaves the last accepted one in place.
// The cases therefore depend on their order: 128 by 129 is refused for its height alone, and the
// 64 by 128 set just before it remains. The last case puts back 256 by 256, which the Scene tests
// expect.
TEST(OverlaySize, OnlySixtyFourOneTwentyEightOrTwoFiftySixEachWay) {
  struct Case {
    int32_t width, height, expectWidth, expectHeight;
  };
  SetOverlaySize(256, 256);
  for (Case c : {Case{512, 256, 256, 256}, Case{256, 100, 256, 256}, Case{0, 0, 256, 256},
                 Case{64, 128, 64, 128}, Case{128, 129, 64, 128}, Case{256, 256, 256, 256}}) {
    SetOverlaySize(c.width, c.height);
    EXPECT_EQ(Show.overlayWidth, c.expectWidth) << c.width << " x " << c.height;
    EXPECT_EQ(Show.overlayHeight, c.expectHeight) << c.width << " x " << c.height;
  }
}

#if GTEST_HAS_DEATH_TEST  // how the program ends is watched from a child process
// An engine whose factory fails at one chosen call, or hands out an object without pools.
class FailingEngine : public K3DInstance {
 public:
  enum Failure { kScene, kSceneWithoutCameras, kFireObject, kFirePools, kTexture, kOverlay };
  explicit FailingEngine(Failure failure) : failure(failure) {}

  K3DScene* NewScene(int32_t cameras, int32_t objects) override {
    if (failure == kScene) return nullptr;
    if (failure == kSceneWithoutCameras) return K3DInstance::NewScene(0, objects);
    return K3DInstance::NewScene(cameras, objects);
  }
  K3DObject* NewObject(int32_t children, int32_t lights, int32_t triangles,
                       int32_t vertices) override {
    // The two objects are told apart by call order alone: the first NewObject call counts as the
    // fire, any later one as the overlay. If BuildScene made them in another order, the failures
    // would hit the wrong object.
    const bool fire = objectsMade++ == 0;
    if (fire && failure == kFireObject) return nullptr;
    if (fire && failure == kFirePools) return K3DInstance::NewObject(children, lights, 0, 0);
    if (!fire && failure == kOverlay) return nullptr;
    return K3DInstance::NewObject(children, lights, triangles, vertices);
  }
  K3DTexture* NewTexture() override {
    return failure == kTexture ? nullptr : K3DInstance::NewTexture();
  }

  Failure failure;
  int objectsMade = 0;
};

// Meant to run inside EXPECT_EXIT, in the child process: the engine is never deleted, and the
// parent's EngineInstance stays as it was.
void BuildOn(FailingEngine::Failure failure) {
  EngineInstance = new FailingEngine(failure);
  BuildScene();
}

TEST(BuildScene, EachFailingStepEndsTheProgramWithItsText) {
  struct Case {
    FailingEngine::Failure failure;
    const char* text;
  };
  // A scene without cameras must end the program with the same text as no scene at all, and a fire
  // object without pools with the same text as no object.
  for (Case c : {Case{FailingEngine::kScene, "Could not create new scene"},
                 Case{FailingEngine::kSceneWithoutCameras, "Could not create new scene"},
                 Case{FailingEngine::kFireObject, "Could not create new object"},
                 Case{FailingEngine::kFirePools, "Could not create new object"},
                 Case{FailingEngine::kTexture, "Could not create new texture"},
                 Case{FailingEngine::kOverlay, "2D scene object creation failed"}}) {
    EXPECT_EXIT(BuildOn(c.failure), testing::ExitedWithCode(1),
                std::string("^Korvo Umbra Nox Demo Error: ") + c.text + "\n$");
  }
}

#endif  // GTEST_HAS_DEATH_TEST

// One frame short of the render request, at effect time about 0: the camera on its orbit
// looking at the fire, the overlay in front of it, and the teletype's first image uploaded.
TEST_F(Scene, AFrameMovesTheCameraPlacesTheOverlayAndUploadsTheTeletype) {
  ASSERT_EQ(StartApplicationClock(), 1);
  StartEffect();
  // PrepareFrame returns the effect time it used, and the orbit is evaluated at that same time
  // below, so the check doesn't depend on how long the start took.
  const float t = PrepareFrame();
  EXPECT_LT(t, 1.0f);
  const K3DVector eye = Show.camera->GetPosition();
  ExpectNear(eye, CameraOrbitPosition(t), 1e-3f);
  // Looking at the origin from eye means the direction -eye / |eye|, a unit vector.
  ExpectNear(Show.camera->GetDirection(), eye * (-1.0f / Length(eye)));
  // The same foreground distance as under the default camera, now measured along whatever
  // direction the orbit gives.
  ExpectNear(Show.overlay->GetPosition(), eye + Show.camera->GetDirection() * 1.0074693f, 1e-3f);
  EXPECT_STREQ(ShownCredits(), "");
  EXPECT_NE(Show.overlayTexture->GetImage(), nullptr);
  EXPECT_EQ(Show.overlayTexture->GetSize().x, 256);
  EXPECT_EQ(Show.overlayTexture->GetSize().y, 256);
  EXPECT_EQ(Show.overlayTexture->mipmapped, 0);
  // The first step seeded only the bottom layers, which are not shown.
  EXPECT_EQ(Show.fire.object->activeTriangles, 0);
}

}  // namespace
