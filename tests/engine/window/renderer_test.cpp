// The renderer, checked on the pixels the X server shows: transforms, culling, fog and clear
// colour, viewports, batching and the frame's failure texts.
#include <GL/gl.h>

#include "engine_fixture.h"

namespace {

constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kLitGrey = {205, 205, 205};  // default material under a white light head-on

}  // namespace

// Parent at (1, 0, -3) turned a quarter about the viewing axis (its up is +x), child at (0, 1)
// in the parent's frame, camera at (0, 0, 1): the child's triangle lands at world (2, 0, -3),
// half way from the centre to the right edge.
TEST_F(EngineTest, TransformsPutTheLitTriangleInPlaceAndClockwiseIsCulled) {
  ASSERT_TRUE(Start());
  TestScene test(engine, 0, 0, 1, 1);
  test.object->SetPosition({1, 0, -3});
  test.object->SetUp({1, 0, 0});
  K3DObject* child = engine.NewObject(0, 0, 1, 3);
  child->Enable();
  child->SetPosition({0, 1, 0});
  test.object->AddChild(child);
  test.camera->SetPosition({0, 0, 1});

  K3DVertex* corners[3];
  const K3DVector positions[3] = {{-0.3f, -0.3f, 0}, {0.3f, -0.3f, 0}, {0, 0.3f, 0}};
  for (int32_t i = 0; i < 3; i++) {
    corners[i] = child->GetVertex(i);
    corners[i]->SetPosition(positions[i]);
    corners[i]->SetNormal({0, 0, 1});
    corners[i]->Enable();
  }
  K3DTriangle* triangle = child->GetTriangle(0);
  for (int32_t i = 0; i < 3; i++) triangle->SetVertex(i, corners[i]);
  triangle->Enable();
  ASSERT_EQ(engine.Render(test.scene), 1);
  std::vector<uint8_t> frame = ReadFrame();
  EXPECT_TRUE(Near(PixelAt(frame, 480, 240), kLitGrey)) << PixelAt(frame, 480, 240);
  EXPECT_TRUE(Near(PixelAt(frame, 320, 240), kBlack)) << "parent's own origin";
  EXPECT_TRUE(Near(PixelAt(frame, 400, 325), kBlack)) << "child placed without the turn";

  triangle->SetVertex(1, corners[2]);
  triangle->SetVertex(2, corners[1]);
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_TRUE(Near(ReadPixel(480, 240), kBlack)) << "clockwise triangle drawn";
  engine.DeleteObject(child);
}

TEST_F(EngineTest, ClearColourIsBlackWithoutFogAndTheFogColourWithIt) {
  ASSERT_TRUE(Start());
  TestScene test(engine, 0, 0);
  test.camera->SetFog(1, 100, {0, 128, 255, 255});
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_TRUE(Near(ReadPixel(5, 5), {0, 128, 255}));
  test.camera->SetFog(0, 100, {0, 128, 255, 255});
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_TRUE(Near(ReadPixel(5, 5), kBlack));
}

TEST_F(EngineTest, FogBlendsTowardsItsColourWithDistance) {
  ASSERT_TRUE(Start());
  TestScene test(engine);
  test.SetQuad(0, -10, -10, 10, 10, -50);
  test.camera->SetFog(1, 100, {0, 0, 255, 255});
  ASSERT_EQ(engine.Render(test.scene), 1);
  // Half way to the fog's end: half the lit grey, half the fog colour.
  Rgb half = ReadPixel(320, 240);
  EXPECT_TRUE(Near(half, {102, 102, 230}, 4)) << half;
}

TEST_F(EngineTest, ViewportIsTheCameraSizeEvenedClampedAndCentred) {
  ASSERT_TRUE(Start());
  TestScene test(engine, 0, 0);
  struct Case {
    K3DPoint size;
    GLint expected[4];
  };
  const Case cases[] = {
      {{641, 479}, {0, 1, 640, 478}},    {{1, 1}, {0, 0, 640, 480}},
      {{0, 0}, {0, 0, 640, 480}},        {{320, 240}, {160, 120, 320, 240}},
      {{1000, 101}, {0, 190, 640, 100}}, {{2, 1}, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    test.camera->SetViewport(c.size);
    ASSERT_EQ(engine.Render(test.scene), 1);
    GLint viewport[4] = {};
    ASSERT_TRUE(OnWindowThread([&] { glGetIntegerv(GL_VIEWPORT, viewport); }));
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
              std::vector<GLint>(c.expected, c.expected + 4))
        << c.size.x << " x " << c.size.y;
  }
}

// A quad far larger than the view fills whatever viewport there is.
TEST_F(EngineTest, ViewportOf641By479LeavesTheBottomAndTopRowsClear) {
  ASSERT_TRUE(Start());
  TestScene test(engine);
  test.SetQuad(0, -100, -100, 100, 100, -5);
  test.camera->SetViewport({641, 479});
  ASSERT_EQ(engine.Render(test.scene), 1);
  std::vector<uint8_t> frame = ReadFrame();
  EXPECT_TRUE(Near(PixelAt(frame, 320, 0), kBlack));
  EXPECT_TRUE(Near(PixelAt(frame, 320, 1), kLitGrey));
  EXPECT_TRUE(Near(PixelAt(frame, 320, 478), kLitGrey));
  EXPECT_TRUE(Near(PixelAt(frame, 320, 479), kBlack));
  EXPECT_TRUE(Near(PixelAt(frame, 0, 240), kLitGrey));
  EXPECT_TRUE(Near(PixelAt(frame, 639, 240), kLitGrey));
}

// Per-corner colours replace the material's ambient and diffuse colours, but only while a
// triangle has them: the plain triangles after coloured ones show their own material, whether
// it is the same (default) material or another; material alpha blends.
TEST_F(EngineTest, CornerColoursGiveWayToTheMaterialOfPlainTriangles) {
  ASSERT_TRUE(Start());
  TestScene test(engine, 6, 18);
  test.SetQuad(0, -1.5f, -0.5f, -0.5f, 0.5f, -2);
  test.SetQuad(2, -0.5f, -0.5f, 0.5f, 0.5f, -2);
  test.SetQuad(4, 0.5f, -0.5f, 1.5f, 0.5f, -2);
  for (int32_t t = 0; t < 2; t++) {
    for (int32_t corner = 0; corner < 3; corner++) {
      test.object->GetTriangle(t)->SetColour(corner, {255, 0, 0, 255});
    }
  }
  K3DMaterial* glass = engine.NewMaterial();
  glass->SetAmbient({0, 0, 0, 128});
  glass->SetDiffuse({0, 255, 0, 128});
  test.object->GetTriangle(4)->SetMaterial(glass);
  test.object->GetTriangle(5)->SetMaterial(glass);
  for (int frame = 0; frame < 2; frame++) {
    ASSERT_EQ(engine.Render(test.scene), 1);
    std::vector<uint8_t> shown = ReadFrame();
    EXPECT_TRUE(Near(PixelAt(shown, 160, 240), {255, 0, 0})) << PixelAt(shown, 160, 240);
    EXPECT_TRUE(Near(PixelAt(shown, 320, 240), kLitGrey)) << PixelAt(shown, 320, 240);
    EXPECT_TRUE(Near(PixelAt(shown, 480, 240), {0, 128, 0}, 4)) << PixelAt(shown, 480, 240);
  }
  engine.DeleteMaterial(glass);
}

TEST_F(EngineTest, BatchesBreakOnTextureColourTrackingAndObjectButNotMaterial) {
  ASSERT_TRUE(Start());
  K3DMaterial* other = engine.NewMaterial();
  other->SetDiffuse({255, 0, 0, 255});
  K3DTexture* texture = engine.NewTexture();
  uint8_t texel[4] = {255, 255, 255, 255};
  texture->SetImage({1, 1}, texel, 0);
  struct Case {
    const char* difference;
    void (*change)(K3DTriangle* second, K3DMaterial* material, K3DTexture* texture);
    uint64_t batches;
  };
  const Case cases[] = {
      {"none", [](K3DTriangle*, K3DMaterial*, K3DTexture*) {}, 1},
      {"material", [](K3DTriangle* t, K3DMaterial* m, K3DTexture*) { t->SetMaterial(m); }, 1},
      {"colours", [](K3DTriangle* t, K3DMaterial*, K3DTexture*) { t->SetColour(0, {1, 2, 3, 4}); },
       2},
      {"texture", [](K3DTriangle* t, K3DMaterial*, K3DTexture* x) { t->SetTexture(x); }, 2},
  };
  for (const Case& c : cases) {
    TestScene test(engine);
    test.SetQuad(0, -1, -1, 1, 1, -3);
    c.change(test.object->GetTriangle(1), other, texture);
    engine.StartProfiling();
    ASSERT_EQ(engine.Render(test.scene), 1);
    EXPECT_EQ(K3DProfiling.batches, c.batches) << "differing in " << c.difference;
    EXPECT_EQ(K3DProfiling.triangles, 2u);
  }
  // The same two triangles in two objects: a batch never spans objects.
  TestScene test(engine, 1, 3, 2);
  test.SetTriangle(0, {-1, -1, -3}, {0, -1, -3}, {0, 0, -3});
  K3DObject* second = engine.CopyObject(test.object);
  test.scene->AddObject(second);
  engine.StartProfiling();
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(K3DProfiling.batches, 2u);
  engine.DeleteObject(second);
  engine.DeleteTexture(texture);
  engine.DeleteMaterial(other);
}

// Each broken scene still presents its frame and counts it; the text says what was wrong.
TEST_F(EngineTest, FrameFailuresLeaveTheirTextAndStillPresent) {
  ASSERT_TRUE(Start());
  GLint lightUnits = 0;
  ASSERT_TRUE(OnWindowThread([&] { glGetIntegerv(GL_MAX_LIGHTS, &lightUnits); }));
  struct Case {
    const char* text;
    void (*breakScene)(TestScene& test, int32_t lightUnits);
  };
  const Case cases[] = {
      {"Triangle contains invalid Vertex",
       [](TestScene& test, int32_t) { test.object->GetTriangle(1)->SetVertex(2, nullptr); }},
      {"Triangle contains unused Vertex",
       [](TestScene& test, int32_t) { test.object->GetVertex(4)->Disable(); }},
      {"Too many lights to render",
       [](TestScene& test, int32_t units) {
         K3DObject* lamps = test.engine.NewObject(0, units, 0, 0);
         lamps->Enable();
         for (int32_t i = 0; i < units; i++) lamps->GetLight(i)->Enable();
         test.scene->AddObject(lamps);
       }},
  };
  for (const Case& c : cases) {
    TestScene test(engine, 2, 6, 2);
    test.SetQuad(0, -1, -1, 1, 1, -3);
    c.breakScene(test, lightUnits);
    engine.SetError("No Error");
    uint64_t frames = K3DProfiling.frames;
    ASSERT_EQ(engine.Render(test.scene), 1);
    EXPECT_STREQ(engine.GetErrorText(), c.text);
    EXPECT_EQ(K3DProfiling.frames, frames + 1) << c.text;
    if (test.scene->GetObject(1)) engine.DeleteObject(test.scene->GetObject(1));
  }
}

TEST_F(EngineTest, SceneWithOnlyEmptySlotsPresentsAClearedFrame) {
  ASSERT_TRUE(Start());
  K3DScene* scene = engine.NewScene(1, 3);
  scene->SetActiveCamera(scene->GetCamera(0));
  scene->GetCamera(0)->SetFog(1, 10, {10, 20, 30, 255});
  uint64_t frames = K3DProfiling.frames;
  ASSERT_EQ(engine.Render(scene), 1);
  EXPECT_EQ(K3DProfiling.frames, frames + 1);
  EXPECT_TRUE(Near(ReadPixel(320, 240), {10, 20, 30}));
  engine.DeleteScene(scene);
}

// Lights are placed through their object's transform. Lighting is worked out at the corners,
// so each small quad is wholly inside or outside a light's reach. A spot light in an object
// moved to x = 1 lights the quad in its cone, not the one at the centre; a point light lights
// the quads' fronts from in front, not from behind.
TEST_F(EngineTest, SpotAndPointLightsArePlacedInTheirObjectsFrame) {
  ASSERT_TRUE(Start());
  TestScene test(engine, 4, 12, 2);
  test.SetQuad(0, 0.8f, -0.2f, 1.2f, 0.2f, -3);    // 3.8 degrees off the spot's axis
  test.SetQuad(2, -0.2f, -0.2f, 0.2f, 0.2f, -3);   // 18 degrees or more
  test.object->GetLight(0)->Disable();
  K3DObject* lamp = engine.NewObject(0, 1, 0, 0);
  lamp->Enable();
  lamp->SetPosition({1, 0, 0});
  K3DLight* spot = lamp->GetLight(0);
  spot->SetType(2);
  spot->SetDirection({0, 0, -1});
  spot->SetSpotCutoff(10);
  spot->Enable();
  test.scene->AddObject(lamp);
  ASSERT_EQ(engine.Render(test.scene), 1);
  std::vector<uint8_t> frame = ReadFrame();
  // Outside every light there is only the global ambient: 0.2 of the material's ambient 64.
  const Rgb unlit = {13, 13, 13};
  EXPECT_TRUE(Near(PixelAt(frame, 427, 240), kLitGrey)) << PixelAt(frame, 427, 240);
  EXPECT_TRUE(Near(PixelAt(frame, 320, 240), unlit)) << PixelAt(frame, 320, 240);

  spot->SetType(1);
  lamp->SetPosition({0, 0, 0});
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_TRUE(Near(ReadPixel(320, 240), kLitGrey)) << "point light in front";
  lamp->SetPosition({0, 0, -6});
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_TRUE(Near(ReadPixel(320, 240), unlit)) << "point light behind";
  engine.DeleteObject(lamp);
}
