// Renders a test scene and saves what the screen shows as engine_screenshot.ppm in the test's
// working directory, for a person to look at.
#include <cmath>
#include <cstdio>

#include "engine_fixture.h"

// Draws a coloured fan, a textured floor and fog in one frame, reads the frame back through
// ReadFrame and writes it out as a binary PPM. Beyond the calls succeeding, only the error text
// and one background pixel are checked; the rest is left to the eye.
TEST_F(EngineTest, SavesAScreenshotOfATestScene) {
  ASSERT_TRUE(Start());
  constexpr int32_t kFan = 24;
  TestScene test(engine, kFan + 2, 3 * (kFan + 2));
  test.camera->SetPosition({0, 0.6f, 3});
  test.camera->SetDirection({0, -0.2f, -1});
  test.camera->SetFog(1, 12, {20, 24, 40, 255});
  // A fan of triangles in rainbow corner colours, around the origin.
  for (int32_t i = 0; i < kFan; i++) {
    // The product with i is a float before the division, so no fraction is lost. The angles grow
    // with i, which keeps the triangles counter-clockwise and facing the camera at z = 3.
    float a0 = 6.2831853f * i / kFan, a1 = 6.2831853f * (i + 1) / kFan;
    test.SetTriangle(i, {0, 0, 0}, {std::cos(a0), std::sin(a0), 0},
                     {std::cos(a1), std::sin(a1), 0});
    K3DTriangle* triangle = test.object->GetTriangle(i);
    triangle->SetColour(0, {255, 255, 255, 255});
    // 128 + 127 * cos stays within 1 to 255, so the cast cannot wrap: angle 0 gives red 255 and
    // green 128.
    triangle->SetColour(1, {static_cast<uint8_t>(128 + 127 * std::cos(a0)),
                            static_cast<uint8_t>(128 + 127 * std::sin(a0)), 80, 255});
    triangle->SetColour(2, {static_cast<uint8_t>(128 + 127 * std::cos(a1)),
                            static_cast<uint8_t>(128 + 127 * std::sin(a1)), 80, 255});
  }
  // A checkered floor, mipmapped, fading into the fog.
  uint8_t checker[8 * 8 * 4];
  for (int i = 0; i < 64; i++) {
    uint8_t v = ((i % 8) + (i / 8)) % 2 ? 230 : 60;
    checker[i * 4] = v;
    checker[i * 4 + 1] = v;
    checker[i * 4 + 2] = v;
    checker[i * 4 + 3] = 255;
  }
  K3DTexture* texture = engine.NewTexture();
  texture->SetImage({8, 8}, checker, 1);
  SetTriangle(test.object, kFan, {-6, -1.2f, 2}, {6, -1.2f, 2}, {6, -1.2f, -10});
  SetTriangle(test.object, kFan + 1, {-6, -1.2f, 2}, {6, -1.2f, -10}, {-6, -1.2f, -10});
  // Coordinates count texels: 48 across the floor's 12 units repeat the 8-texel board six times
  // each way.
  const K3DPoint uv[2][3] = {{{0, 0}, {48, 0}, {48, 48}}, {{0, 0}, {48, 48}, {0, 48}}};
  for (int32_t t = 0; t < 2; t++) {
    K3DTriangle* floor = test.object->GetTriangle(kFan + t);
    floor->SetTexture(texture);
    for (int32_t corner = 0; corner < 3; corner++) {
      floor->SetTexCoord(corner, uv[t][corner]);
      // Replaces the +z normal that SetTriangle gave, since the floor faces up.
      floor->GetVertex(corner)->SetNormal({0, 1, 0});
    }
  }
  K3DLight* light = test.object->GetLight(0);
  light->SetDirection({-0.3f, -0.6f, -1});
  light->SetAmbient({60, 60, 60, 255});

  ASSERT_EQ(engine.Render(test.scene), 1);
  // Render answers 1 even for a faulty frame, so the text has to be checked too.
  EXPECT_STREQ(engine.GetErrorText(), "No Error");
  std::vector<uint8_t> frame = ReadFrame();
  FILE* file = std::fopen("engine_screenshot.ppm", "wb");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "P6\n%d %d\n255\n", engine.width, engine.height);
  // ReadFrame puts the bottom row first and PPM the top one, hence the countdown.
  for (int y = engine.height - 1; y >= 0; y--) {
    std::fwrite(&frame[static_cast<size_t>(y) * engine.width * 3], 3, engine.width, file);
  }
  std::fclose(file);
  EXPECT_TRUE(Near(PixelAt(frame, 5, engine.height - 5), {20, 24, 40})) << "fog colour behind";
  engine.DeleteTexture(texture);
}
