// Textures: sampling, the software mipmap chain read back level by level, and uploads (counted
// by standing in for glTexImage2D in this executable).
#include <GL/gl.h>
#include <dlfcn.h>

#include <atomic>

#include "engine_fixture.h"

namespace {

// Raised on the thread that uploads and read on the test's thread, hence atomic. It runs on
// through all tests of the executable, so a test compares it with a value taken beforehand.
std::atomic<int> levelZeroUploads{0};

}  // namespace

// The dynamic linker finds the executable's definition before the OpenGL library's, so the
// engine's uploads pass through here. The C linkage keeps the plain symbol name that this depends
// on.
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const GLvoid* pixels) {
  using Upload = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                          const GLvoid*);
  // RTLD_NEXT skips this definition and finds the library's; a plain call by name would recurse
  // for ever. The static keeps the result, so the lookup happens once.
  static Upload real = reinterpret_cast<Upload>(dlsym(RTLD_NEXT, "glTexImage2D"));
  // A mipmapped upload calls this once per level; counting level 0 alone makes it one upload per
  // image.
  if (level == 0) levelZeroUploads++;
  real(target, level, internalFormat, width, height, border, format, type, pixels);
}

namespace {

// Puts texture on both triangles of the quad at (first, first + 1) made by SetQuad, with the
// image's texel (0, 0) at the quad's lower left corner, and a white emission so that the texels
// show as they are.
void Texture(K3DObject* object, int32_t first, K3DTexture* texture, K3DMaterial* white) {
  // The coordinates come from the image's size, so SetImage has to be called before this helper.
  K3DPoint size = texture->GetSize();
  // Coordinates are in texels, not 0 to 1, and follow the corner order of SetQuad's two triangles.
  // A 2 x 2 image gives the lower one (0, 0), (2, 0), (2, 2).
  const K3DPoint lower[3] = {{0, 0}, {size.x, 0}, {size.x, size.y}};
  const K3DPoint upper[3] = {{0, 0}, {size.x, size.y}, {0, size.y}};
  for (int32_t corner = 0; corner < 3; corner++) {
    object->GetTriangle(first)->SetTexCoord(corner, lower[corner]);
    object->GetTriangle(first + 1)->SetTexCoord(corner, upper[corner]);
  }
  for (int32_t t = first; t < first + 2; t++) {
    object->GetTriangle(t)->SetTexture(texture);
    object->GetTriangle(t)->SetMaterial(white);
  }
}

// The caller owns the material and deletes it after the last render that uses it.
K3DMaterial* WhiteEmission(K3DInstance& engine) {
  K3DMaterial* material = engine.NewMaterial();
  material->SetEmission({255, 255, 255, 255});
  return material;
}

}  // namespace

// Four different colours show up a flipped or swapped axis. Each texel covers about 160 x 179
// pixels and the probes sit at the texel centres, where filtering mixes in nothing from the
// neighbours. Rows count from the bottom, so image row 0 is expected at y = 150 and row 1 at y =
// 330.
TEST_F(EngineTest, TexturedQuadSamplesTheRightTexels) {
  ASSERT_TRUE(Start());
  TestScene test(engine);
  // x from 160 to 480 on screen, y from about 61 to 419.
  test.SetQuad(0, -0.5f, -0.5f, 0.5f, 0.5f, -1);
  uint8_t image[] = {255, 0, 0, 255,  0, 255, 0, 255,       // row 0: red, green
                     0, 0, 255, 255,  255, 255, 255, 255};  // row 1: blue, white
  K3DTexture* texture = engine.NewTexture();
  texture->SetImage({2, 2}, image, 0);
  K3DMaterial* white = WhiteEmission(engine);
  Texture(test.object, 0, texture, white);
  ASSERT_EQ(engine.Render(test.scene), 1);
  std::vector<uint8_t> frame = ReadFrame();
  EXPECT_TRUE(Near(PixelAt(frame, 240, 150), {255, 0, 0})) << PixelAt(frame, 240, 150);
  EXPECT_TRUE(Near(PixelAt(frame, 400, 150), {0, 255, 0})) << PixelAt(frame, 400, 150);
  EXPECT_TRUE(Near(PixelAt(frame, 240, 330), {0, 0, 255})) << PixelAt(frame, 240, 330);
  EXPECT_TRUE(Near(PixelAt(frame, 400, 330), {255, 255, 255})) << PixelAt(frame, 400, 330);
  EXPECT_TRUE(Near(PixelAt(frame, 100, 240), {0, 0, 0})) << "outside the quad";
  engine.DeleteMaterial(white);
  engine.DeleteTexture(texture);
}

namespace {

// Texels are RGBA bytes in rows without padding: channel c of (x, y) is at (y * width + x) * 4 +
// c.
struct Level {
  int width, height;
  std::vector<uint8_t> texels;
};

// The box filter written out plainly: 2 x 2 blocks, or pairs once a side is one texel.
Level Halve(const Level& previous) {
  Level next{previous.width > 1 ? previous.width / 2 : 1,
             previous.height > 1 ? previous.height / 2 : 1, {}};
  auto at = [&](int x, int y, int c) { return previous.texels[(y * previous.width + x) * 4 + c]; };
  for (int y = 0; y < next.height; y++) {
    for (int x = 0; x < next.width; x++) {
      for (int c = 0; c < 4; c++) {
        int value;
        if (previous.width > 1 && previous.height > 1) {
          // The sum of four bytes reaches 1020, so it is held in an int, and the shift drops the
          // remainder: 46 >> 2 is 11, where rounding would give 12.
          value = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                   at(2 * x + 1, 2 * y + 1, c)) >> 2;
        } else if (previous.width == 1) {
          // Needs a height of at least 2. A 1 x 1 level would also come here and read a row beyond
          // its end, so the caller stops before that.
          value = (at(0, 2 * y, c) + at(0, 2 * y + 1, c)) >> 1;
        } else {
          value = (at(2 * x, 0, c) + at(2 * x + 1, 0, c)) >> 1;
        }
        next.texels.push_back(static_cast<uint8_t>(value));
      }
    }
  }
  return next;
}

}  // namespace

// Rendering once makes the engine upload its chain; the window thread then reads each level back
// from OpenGL. The levels are compared with a chain built by Halve and, for the small image, also
// with values worked out by hand, so that a mistake in Halve itself would show.
TEST_F(EngineTest, MipmapChainIsBoxFilteredLevelByLevel) {
  ASSERT_TRUE(Start());
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 256; i++) {
    // Blue wraps at 256: i = 37 gives 259, stored as 3.
    const uint8_t texel[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i | 1)};
    ramp.insert(ramp.end(), texel, texel + 4);
  }
  // Red sums 10 + 11 + 12 + 13 = 46 and 1 + 2 + 4 + 8 = 15: truncation, not rounding.
  std::vector<uint8_t> small = {10, 1, 0, 255,  11, 2, 0, 255,  1, 100, 200, 0,  2, 101, 201, 1,
                                12, 4, 0, 255,  13, 8, 0, 255,  3, 102, 202, 2,  4, 103, 203, 3};
  struct Case {
    int width, height;
    std::vector<uint8_t>* image;
    std::vector<std::vector<uint8_t>> expectedLevels;  // sizes and values follow from Halve
    std::vector<std::pair<int, int>> sizes;
  };
  std::vector<std::pair<int, int>> rampSizes;
  // Nine sizes, 256 down to 1; halving 1 gives 0 and ends the loop.
  for (int w = 256; w >= 1; w /= 2) rampSizes.push_back({w, 1});
  // The small image's second level averages the two texels of its first: (11 + 2) >> 1 = 6, (3 +
  // 101) >> 1 = 52, (0 + 201) >> 1 = 100, (255 + 1) >> 1 = 128. The ramp has no hand-made levels
  // and relies on Halve.
  Case cases[] = {
      {256, 1, &ramp, {}, rampSizes},
      {4, 2, &small, {{11, 3, 0, 255, 2, 101, 201, 1}, {6, 52, 100, 128}},
       {{4, 2}, {2, 1}, {1, 1}}},
  };
  K3DMaterial* white = WhiteEmission(engine);
  for (Case& c : cases) {
    TestScene test(engine);
    test.SetQuad(0, -0.5f, -0.5f, 0.5f, 0.5f, -2);
    K3DTexture* texture = engine.NewTexture();
    texture->SetImage({c.width, c.height}, c.image->data(), 1);
    Texture(test.object, 0, texture, white);
    ASSERT_EQ(engine.Render(test.scene), 1);

    std::vector<Level> read;
    GLint minification = 0;
    ASSERT_TRUE(OnWindowThread([&] {
      // The texture has its name only once a frame has used it, so this must follow Render.
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->glName));
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      for (GLint level = 0;; level++) {
        Level got{};
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &got.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &got.height);
        // OpenGL reports width 0 for a level that was never specified, which ends the chain; the
        // limit on level stops the loop should that not happen.
        if (got.width == 0 || level > 12) break;
        got.texels.resize(static_cast<size_t>(got.width) * got.height * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.texels.data());
        read.push_back(got);
      }
    }));
    // The filter has to be one that uses mipmaps, or the uploaded levels would never be sampled.
    EXPECT_EQ(minification, GL_LINEAR_MIPMAP_NEAREST);
    // Has to stop the test on a mismatch, because the loop below indexes c.sizes by level.
    ASSERT_EQ(read.size(), c.sizes.size()) << c.width << " x " << c.height;
    // Each level is derived from the expected one before it, not from what was read, so one wrong
    // level does not hide or cause errors in the next.
    Level expected{c.width, c.height, *c.image};
    for (size_t level = 0; level < read.size(); level++) {
      EXPECT_EQ(read[level].width, c.sizes[level].first) << "level " << level;
      EXPECT_EQ(read[level].height, c.sizes[level].second) << "level " << level;
      EXPECT_EQ(read[level].texels, expected.texels) << "level " << level;
      if (level >= 1 && level <= c.expectedLevels.size()) {
        EXPECT_EQ(read[level].texels, c.expectedLevels[level - 1]) << "level " << level;
      }
      if (level + 1 < read.size()) expected = Halve(expected);  // a 1 x 1 level has no half
    }
    engine.DeleteTexture(texture);
  }
  engine.DeleteMaterial(white);
}

// One texture on two objects: uploaded at its first use only. A changed image shows only after
// Invalidate, which uploads it again under the same name.
TEST_F(EngineTest, TextureIsUploadedOnceAndAgainAfterInvalidateUnderItsName) {
  ASSERT_TRUE(Start());
  TestScene test(engine, 2, 6, 2);
  test.SetQuad(0, -1, -0.5f, 0, 0.5f, -2);
  K3DObject* right = engine.NewObject(0, 0, 2, 6);
  right->Enable();
  test.scene->AddObject(right);
  uint8_t texel[4] = {255, 0, 0, 255};
  K3DTexture* texture = engine.NewTexture();
  texture->SetImage({1, 1}, texel, 0);
  K3DMaterial* white = WhiteEmission(engine);
  Texture(test.object, 0, texture, white);
  SetQuad(right, 0, 0, -0.5f, 1, 0.5f, -2);
  Texture(right, 0, texture, white);

  // Earlier tests have already raised the counter, so only the difference from here on counts.
  int uploads = levelZeroUploads;
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(levelZeroUploads - uploads, 1);
  EXPECT_EQ(texture->glName, 1);
  EXPECT_EQ(texture->dirty, 0);
  EXPECT_EQ(engine.nextTextureName, 2);
  std::vector<uint8_t> frame = ReadFrame();
  // At depth 2 a unit is 160 pixels wide, so the left quad spans x = 160 to 320 and the right one
  // 320 to 480.
  EXPECT_TRUE(Near(PixelAt(frame, 200, 240), {255, 0, 0}));
  EXPECT_TRUE(Near(PixelAt(frame, 440, 240), {255, 0, 0}));

  texel[1] = 255;  // now yellow, but nobody said so
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(levelZeroUploads - uploads, 1);
  EXPECT_TRUE(Near(ReadPixel(440, 240), {255, 0, 0}));

  // No new SetImage is needed: the engine reads the caller's array again, so texel must stay alive
  // as long as the texture may be uploaded.
  texture->Invalidate();
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(levelZeroUploads - uploads, 2);
  EXPECT_EQ(texture->glName, 1);
  EXPECT_EQ(texture->dirty, 0);
  // Still 2: the second upload reused name 1 and took no new one.
  EXPECT_EQ(engine.nextTextureName, 2);
  EXPECT_TRUE(Near(ReadPixel(440, 240), {255, 255, 0}));

  // A second texture gets the next name.
  K3DTexture* other = engine.CopyTexture(texture);
  // -1 means no name yet, so the next render gives this texture the value nextTextureName holds,
  // 2, and moves that on to 3.
  other->glName = -1;
  right->GetTriangle(0)->SetTexture(other);
  ASSERT_EQ(engine.Render(test.scene), 1);
  EXPECT_EQ(other->glName, 2);
  EXPECT_EQ(engine.nextTextureName, 3);

  engine.DeleteTexture(other);
  engine.DeleteObject(right);
  engine.DeleteMaterial(white);
  engine.DeleteTexture(texture);
}
