// Leaf classes of the scene graph: defaults, clamps, corner checks, flags, factory copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/k3d.h"

namespace {

// Checks the leaf classes one at a time, without opening a window: a test builds an object on the
// stack or through a K3DInstance, calls setters, and reads the result back through getters or
// public fields. The clamp tests run small tables and build a new object per row, so that a
// refused value shows up as the default. Objects obtained from the instance go back to the same
// instance at the end of the test. kNaN feeds the clamps an input that compares false with
// everything.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the bytes instead of casting the pointer, which the aliasing rules forbid. Comparing the
// words demands the very same float, where EXPECT_FLOAT_EQ lets a few last-place steps pass.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Reads a colour as one number so that a single check covers all four channels. It needs K3DColour
// to be four bytes long. On a little-endian machine the first channel is the low byte and alpha
// the high one: {1, 2, 3, 4} reads as 0x04030201.
uint32_t Word(K3DColour colour) {
  uint32_t word;
  std::memcpy(&word, &colour, sizeof word);
  return word;
}

// The tolerance of EXPECT_FLOAT_EQ scales with the value, so a component expected to be 0 has
// practically no slack.
void ExpectVector(K3DVector actual, float x, float y, float z) {
  EXPECT_FLOAT_EQ(actual.x, x);
  EXPECT_FLOAT_EQ(actual.y, y);
  EXPECT_FLOAT_EQ(actual.z, z);
}

TEST(Vector, DivisionMultipliesByTheReciprocal) {
  const K3DVector v = {1, 2, 3};
  const float reciprocal = 1.0f / 3.0f;
  const K3DVector q = v / 3.0f;
  EXPECT_EQ(q.x, 1 * reciprocal);
  EXPECT_EQ(q.y, 2 * reciprocal);
  EXPECT_EQ(q.z, 3 * reciprocal);
  // The cross product is right-handed: x cross y gives +z. The length is sqrt(9 + 16 + 144) = 13
  // and the dot product is 4 + 10 + 18 = 32.
  ExpectVector(Cross({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
  EXPECT_FLOAT_EQ(Length({3, 4, 12}), 13);
  EXPECT_FLOAT_EQ(Dot({1, 2, 3}, {4, 5, 6}), 32);
}

TEST(Factory, NewObjectsCarryTheirDefaults) {
  K3DInstance instance;
  K3DMaterial* material = instance.NewMaterial();
  EXPECT_EQ(Word(material->GetAmbient()), 0xFF404040u);
  EXPECT_EQ(Word(material->GetDiffuse()), 0xFFC0C0C0u);
  EXPECT_EQ(Word(material->GetSpecular()), 0xFF000000u);
  EXPECT_EQ(Word(material->GetEmission()), 0xFF000000u);
  EXPECT_EQ(material->shininess, 0);

  K3DCamera* camera = instance.NewCamera();
  EXPECT_EQ(camera->flags, 0);
  ExpectVector(camera->GetDirection(), 0, 0, -1);
  ExpectVector(camera->GetUp(), 0, 1, 0);
  EXPECT_EQ(camera->GetHorizontalFieldOfView(), 45.0f);
  // Compared as raw bits, which pins the default to one exact float without a rounded decimal in
  // the test.
  EXPECT_EQ(Bits(camera->GetVerticalFieldOfView()), 0x4207569Eu);
  EXPECT_EQ(camera->GetNearPlane(), 1.0f);
  EXPECT_EQ(camera->GetFarPlane(), 1000.0f);
  EXPECT_EQ(camera->fogEnd, 500.0f);
  // All four bytes are zero here, alpha included, unlike the material colours above, whose alpha
  // is 0xFF.
  EXPECT_EQ(Word(camera->fogColour), 0u);

  K3DLight* light = instance.NewLight();
  EXPECT_EQ(light->IsEnabled(), 0);
  EXPECT_EQ(light->type, 1);
  ExpectVector(light->direction, 0, 0, -1);
  EXPECT_EQ(Word(light->ambient), 0xFF000000u);
  EXPECT_EQ(Word(light->diffuse), 0xFFFFFFFFu);
  EXPECT_EQ(Word(light->specular), 0xFFFFFFFFu);

  K3DTexture* texture = instance.NewTexture();
  // A name of -1 stands for a texture not yet uploaded; in this state SetImage leaves the dirty
  // flag alone.
  EXPECT_EQ(texture->glName, -1);
  EXPECT_EQ(texture->GetImage(), nullptr);

  K3DVertex* vertex = instance.NewVertex();
  K3DTriangle* triangle = instance.NewTriangle();
  EXPECT_EQ(vertex->IsEnabled(), 0);
  EXPECT_EQ(triangle->IsEnabled(), 0);
  EXPECT_EQ(triangle->GetVertex(0), nullptr);

  instance.DeleteMaterial(material);
  instance.DeleteCamera(camera);
  instance.DeleteLight(light);
  instance.DeleteTexture(texture);
  instance.DeleteVertex(vertex);
  instance.DeleteTriangle(triangle);
}

TEST(Factory, CopiesTakeEveryFieldAndNullSourcesGiveNull) {
  K3DInstance instance;
  K3DTexture texture;
  uint8_t pixels[16] = {};
  texture.SetImage({2, 2}, pixels, 1);
  texture.glName = 7;
  texture.dirty = 1;
  K3DTexture* textureCopy = instance.CopyTexture(&texture);
  // The copy is shallow: it holds the same pixel pointer as its source, so the buffer has to
  // outlive both.
  EXPECT_EQ(textureCopy->GetImage(), pixels);
  EXPECT_EQ(textureCopy->glName, 7);  // the copy shares the uploaded texture
  EXPECT_EQ(textureCopy->dirty, 1);
  EXPECT_EQ(textureCopy->mipmapped, 1);

  K3DVertex vertex;
  K3DTriangle triangle;
  K3DMaterial material;
  triangle.SetVertex(1, &vertex);
  triangle.SetMaterial(&material);
  triangle.SetColour(2, {1, 2, 3, 4});
  triangle.Enable();
  K3DTriangle* triangleCopy = instance.CopyTriangle(&triangle);
  // References are copied as pointers too. The copied triangle points at the same vertex and
  // material as the source, not at duplicates of them.
  EXPECT_EQ(triangleCopy->GetVertex(1), &vertex);
  EXPECT_EQ(triangleCopy->GetMaterial(), &material);
  EXPECT_EQ(triangleCopy->hasColours, 1);
  EXPECT_EQ(triangleCopy->GetColour(2).alpha, 4);
  EXPECT_EQ(triangleCopy->IsEnabled(), 1);

  K3DCamera camera;
  camera.SetFieldOfView(60, 40);
  K3DCamera* cameraCopy = instance.CopyCamera(&camera);
  EXPECT_EQ(cameraCopy->GetHorizontalFieldOfView(), 60.0f);

  EXPECT_EQ(instance.CopyTexture(nullptr), nullptr);
  EXPECT_EQ(instance.CopyObject(nullptr), nullptr);
  EXPECT_EQ(instance.CopyScene(nullptr), nullptr);
  instance.DeleteObject(nullptr);
  instance.DeleteScene(nullptr);

  instance.DeleteTexture(textureCopy);
  instance.DeleteTriangle(triangleCopy);
  instance.DeleteCamera(cameraCopy);
}

struct FovCase {
  float horizontal, vertical, expectHorizontal, expectVertical;
};

// The limits are 5 and 175 degrees, and one angle being out of range does not affect the other:
// {2, 200} becomes {5, 175}. NaN lands on the lower limit, so a rewritten clamp must still send a
// failed comparison to 5.
TEST(Camera, FieldOfViewClampsEachAngleAlone) {
  const FovCase cases[] = {
      {2, 200, 5, 175}, {60, 30, 60, 30}, {kNaN, 175, 5, 175}, {5, 4.99f, 5, 5},
      {176, kNaN, 175, 5},
  };
  for (const FovCase& c : cases) {
    K3DCamera camera;
    camera.SetFieldOfView(c.horizontal, c.vertical);
    EXPECT_EQ(camera.GetHorizontalFieldOfView(), c.expectHorizontal) << c.horizontal;
    EXPECT_EQ(camera.GetVerticalFieldOfView(), c.expectVertical) << c.vertical;
  }
}

struct ClipCase {
  float nearValue, farValue, expectNear, expectFar;
};

// Clamping comes first and the order check second, on the clamped values. The pair is then stored
// whole or not at all: {2000000, 3000000} turns into two equal values, so both defaults remain
// although near was below far on input.
TEST(Camera, ClipPlanesAreClampedAndKeptOnlyWhenNearIsBeforeFar) {
  const ClipCase cases[] = {
      {10, 5, 1, 1000},                    // near beyond far: nothing changes
      {5, 5, 1, 1000},                     // equal: nothing changes
      {0, 2000000, 0.000001f, 1000000},    // both clamped
      {kNaN, 50, 0.000001f, 50},           // NaN counts as too small
      {2000000, 3000000, 1, 1000},         // both clamp to 1000000: not near < far
      {0.5f, 20, 0.5f, 20},
  };
  for (const ClipCase& c : cases) {
    K3DCamera camera;
    camera.SetClipPlanes(c.nearValue, c.farValue);
    EXPECT_EQ(camera.GetNearPlane(), c.expectNear) << c.nearValue << " " << c.farValue;
    EXPECT_EQ(camera.GetFarPlane(), c.expectFar) << c.nearValue << " " << c.farValue;
  }
}

// The range is 0 to 90 with both ends allowed, and NaN becomes 0.
TEST(Light, SpotCutoffIsClampedToARightAngle) {
  const float cases[][2] = {{-3, 0}, {120, 90}, {kNaN, 0}, {45, 45}, {90, 90}, {0, 0}};
  for (const auto& c : cases) {
    K3DLight light;
    light.SetSpotCutoff(c[0]);
    EXPECT_EQ(light.spotCutoff, c[1]) << c[0];
  }
}

// The factor is 128 and the result wraps instead of saturating: 1.99 gives 254.72, kept as 254,
// while 2.0 gives 256, whose low byte is 0. A negative input wraps as well: -0.5 gives -64, which
// is 192 as a byte. NaN and a product far beyond the integer range are expected to end as 0.
TEST(Material, ShininessKeepsTheLowByteOfTheTruncatedProduct) {
  const float cases[][2] = {{0.5f, 64}, {1.0f, 128}, {2.0f, 0},   {1.99f, 254},
                            {-0.5f, 192}, {1e30f, 0}, {kNaN, 0}, {0.0f, 0}};
  for (const auto& c : cases) {
    K3DMaterial material;
    material.SetShininess(c[0]);
    EXPECT_EQ(material.shininess, static_cast<uint8_t>(c[1])) << c[0];
  }
}

// A setter given a bad corner changes neither data nor flags, and a getter given one answers with
// a zero colour, a null vertex or zero coordinates. The first half checks that nothing leaked into
// the valid corners, the second that valid corners still work.
TEST(Triangle, CornersOutsideZeroToTwoAreIgnored) {
  K3DTriangle triangle;
  K3DVertex vertex;
  triangle.SetColour(3, {9, 9, 9, 9});
  triangle.SetColour(-1, {9, 9, 9, 9});
  EXPECT_EQ(triangle.hasColours, 0);
  triangle.SetVertex(3, &vertex);
  triangle.SetTexCoord(-1, {5, 5});
  for (int corner = 0; corner < 3; ++corner) {
    EXPECT_EQ(Word(triangle.GetColour(corner)), 0u);
    EXPECT_EQ(triangle.GetVertex(corner), nullptr);
    EXPECT_EQ(triangle.GetTexCoord(corner).x, 0);
  }
  triangle.SetColour(0, {1, 2, 3, 4});
  triangle.SetVertex(2, &vertex);
  triangle.SetTexCoord(1, {5, 6});
  EXPECT_EQ(Word(triangle.GetColour(-1)), 0u);
  EXPECT_EQ(Word(triangle.GetColour(0)), 0x04030201u);
  EXPECT_EQ(triangle.GetVertex(3), nullptr);
  EXPECT_EQ(triangle.GetVertex(2), &vertex);
  EXPECT_EQ(triangle.GetTexCoord(1).y, 6);
  EXPECT_EQ(triangle.GetTexCoord(3).y, 0);
  EXPECT_EQ(triangle.hasColours, 1);
  EXPECT_EQ(triangle.hasTexture, 0);  // texture coordinates touch no flag
}

// The flags record that the setter was called, not that a pointer is present. Code that sees
// hasMaterial or hasTexture set must still expect null.
TEST(Triangle, MaterialAndTextureFlagsStaySetEvenForNull) {
  K3DTriangle triangle;
  K3DMaterial material;
  triangle.SetMaterial(&material);
  triangle.SetMaterial(nullptr);
  EXPECT_EQ(triangle.hasMaterial, 1);
  EXPECT_EQ(triangle.GetMaterial(), nullptr);
  triangle.SetTexture(nullptr);
  EXPECT_EQ(triangle.hasTexture, 1);
  EXPECT_EQ(triangle.GetTexture(), nullptr);
}

// The dirty flag asks for an existing upload to be replaced, so a new image sets it only when
// glName holds a name. Invalidate sets it in either state.
TEST(Texture, SetImageMarksOnlyAnUploadedTextureDirty) {
  uint8_t pixels[64] = {};
  K3DTexture fresh;
  EXPECT_EQ(fresh.SetImage({4, 4}, pixels, 0), 1);
  EXPECT_EQ(fresh.dirty, 0);
  EXPECT_EQ(fresh.GetSize().x, 4);
  EXPECT_EQ(fresh.GetSize().y, 4);

  K3DTexture uploaded;
  uploaded.glName = 3;
  uploaded.SetImage({4, 4}, pixels, 1);
  EXPECT_EQ(uploaded.dirty, 1);
  EXPECT_EQ(uploaded.mipmapped, 1);

  fresh.Invalidate();
  EXPECT_EQ(fresh.dirty, 1);
}

TEST(Flags, EnableAndDisableTouchOnlyBitZero) {
  K3DVertex vertex;
  K3DTriangle triangle;
  K3DLight light;
  K3DCamera camera;
  K3DObject object(0, 0, 0, 0);
  // 0xF0 leaves bit 0 clear and sets its neighbours, so an assignment in place of a bit operation
  // would show.
  vertex.flags = triangle.flags = light.flags = camera.flags = object.flags = 0xF0;

  vertex.Enable();
  triangle.Enable();
  light.Enable();
  camera.Enable();
  object.Enable();
  // The sum also proves that IsEnabled answers 1 and not the raw flags, which would add up to 4 *
  // 0xF1 = 964.
  EXPECT_EQ(vertex.IsEnabled() + triangle.IsEnabled() + light.IsEnabled() + object.IsEnabled(), 4);
  EXPECT_EQ(camera.flags, 0xF1);

  vertex.Disable();
  triangle.Disable();
  light.Disable();
  camera.Disable();
  object.Disable();
  for (int32_t flags : {vertex.flags, triangle.flags, light.flags, camera.flags, object.flags}) {
    EXPECT_EQ(flags, 0xF0);
  }
  EXPECT_EQ(vertex.IsEnabled() + triangle.IsEnabled() + light.IsEnabled() + object.IsEnabled(), 0);
}

TEST(Directions, CameraAndObjectNormaliseAndKeepTheOldVectorForZero) {
  K3DCamera camera;
  K3DObject object(0, 0, 0, 0);
  camera.SetDirection({0, 0, 5});
  camera.SetUp({3, 4, 0});
  object.SetDirection({0, -2, 0});
  object.SetUp({0, 0, 0.5f});
  ExpectVector(camera.GetDirection(), 0, 0, 1);
  ExpectVector(camera.GetUp(), 0.6f, 0.8f, 0);
  ExpectVector(object.GetDirection(), 0, -1, 0);
  ExpectVector(object.GetUp(), 0, 0, 1);

  // A zero vector has no direction to normalise, and dividing by its length would store NaN. The
  // setters therefore keep the unit vectors set above.
  camera.SetDirection({0, 0, 0});
  camera.SetUp({0, 0, 0});
  object.SetDirection({0, 0, 0});
  object.SetUp({1e-30f, 0, 0});  // its square underflows to a zero length
  ExpectVector(camera.GetDirection(), 0, 0, 1);
  ExpectVector(camera.GetUp(), 0.6f, 0.8f, 0);
  ExpectVector(object.GetDirection(), 0, -1, 0);
  ExpectVector(object.GetUp(), 0, 0, 1);

  // Lights and vertex normals are stored as given.
  K3DLight light;
  K3DVertex vertex;
  light.SetDirection({0, 0, 7});
  vertex.SetNormal({0, 3, 0});
  ExpectVector(light.direction, 0, 0, 7);
  ExpectVector(vertex.GetNormal(), 0, 3, 0);
}

}  // namespace
