// The browser build's per-vertex arithmetic (platform/web/fixed_function.cpp) against the
// desktop's OpenGL (Mesa, offscreen): one triangle, transformed, lit and fogged the same way on
// both, must come out in the same colour where it is sampled.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/offscreen_gl.h"
#include "platform/web/fixed_function.h"

namespace {

constexpr int kSize = 64;

struct LightSetting {
  float position[4];  // eye space
  float spotDirection[3];
  float spotCutoff;
  float spotExponent;
  float ambient[4], diffuse[4], specular[4];
};

struct Case {
  const char* name;
  std::vector<LightSetting> lights;
  bool colourMaterial;
  float colour[4];
  float emission[4];
  float specular[4];
  float shininess;
  bool fog;  // linear from 1 to 4, towards black
};

const LightSetting kDirectional = {{0.3f, 0.5f, 1, 0}, {0, 0, -1}, 180, 0,
                                   {0, 0, 0, 1}, {0.9f, 0.6f, 0.3f, 1}, {0, 0, 0, 1}};
const LightSetting kPositional = {{1, 2, 0, 1}, {0, 0, -1}, 180, 0,
                                  {0.2f, 0.1f, 0.1f, 1}, {1, 0.8f, 0.5f, 1}, {0, 0, 0, 1}};
// The corners lie 37 to 56 degrees off the view axis: the wide spot takes in all three, at
// different strengths; the narrow one, aimed at the second corner, only that one.
const LightSetting kSpot = {{0, 0, 0, 1}, {0.2f, -0.1f, -1}, 70, 4,
                            {0, 0, 0, 1}, {1, 1, 0.7f, 1}, {1, 1, 1, 1}};
const LightSetting kNarrowSpot = {{0, 0, 0, 1}, {0.468f, -0.378f, -0.799f}, 12, 0,
                                  {0.1f, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
const LightSetting kWhite = {{-0.4f, 0.2f, 1, 0}, {0, 0, -1}, 180, 0,
                             {0.1f, 0.1f, 0.1f, 1}, {0.7f, 0.7f, 0.7f, 1}, {1, 1, 1, 1}};

const Case kCases[] = {
    {"directional diffuse", {kDirectional}, false, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, false},
    {"positional with ambient", {kPositional}, false, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, false},
    {"spot with exponent and highlight", {kSpot}, false, {1, 1, 1, 1}, {0, 0, 0, 1},
     {0.8f, 0.8f, 0.8f, 1}, 20, false},
    {"narrow spot, partly outside its cone", {kNarrowSpot}, false, {1, 1, 1, 1}, {0, 0, 0, 1},
     {0, 0, 0, 1}, 0, false},
    {"colour tracking with emission", {kDirectional}, true, {0.9f, 0.3f, 0.1f, 0.7f},
     {0.1f, 0.05f, 0.2f, 1}, {0, 0, 0, 1}, 0, false},
    {"two lights and a highlight", {kDirectional, kWhite}, true, {0.8f, 0.5f, 0.2f, 1},
     {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, 8, false},
    {"linear fog", {kWhite}, false, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, true},
};

// The triangle in object space, its normals, and the object's place: turned about x and y and
// moved away from the eye, so that normals and depth both go through the matrix.
const float kCorners[3][3] = {{-1.6f, -1.6f, 0.3f}, {1.8f, -1.4f, -0.2f}, {-1.4f, 1.8f, 0}};
const float kNormals[3][3] = {{0, 0, 1}, {0.3f, 0.2f, 1}, {-0.4f, 0.3f, 0.9f}};

FfMatrix ObjectToEye() {
  FfMatrix turn, tilt, move;
  FfIdentity(&turn);
  FfIdentity(&tilt);
  FfIdentity(&move);
  float a = 0.35f, b = -0.25f;
  turn.m[0] = std::cos(a), turn.m[2] = -std::sin(a), turn.m[8] = std::sin(a), turn.m[10] = std::cos(a);
  tilt.m[5] = std::cos(b), tilt.m[6] = std::sin(b), tilt.m[9] = -std::sin(b), tilt.m[10] = std::cos(b);
  move.m[14] = -2.5f;
  return FfMultiply(move, FfMultiply(turn, tilt));
}

const FfMatrix kProjection = FfFrustum(-1, 1, -1, 1, 1, 10);

void Copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

FfLighting LightingOf(const Case& c) {
  FfLighting lighting;
  FfResetLighting(&lighting);
  for (size_t i = 0; i < c.lights.size(); i++) {
    const LightSetting& setting = c.lights[i];
    FfLight& light = lighting.lights[i];
    light.enabled = true;
    Copy4(light.position, setting.position);
    std::memcpy(light.spotDirection, setting.spotDirection, sizeof light.spotDirection);
    light.spotCutoff = setting.spotCutoff;
    light.spotExponent = setting.spotExponent;
    Copy4(light.ambient, setting.ambient);
    Copy4(light.diffuse, setting.diffuse);
    Copy4(light.specular, setting.specular);
  }
  Copy4(lighting.material.emission, c.emission);
  Copy4(lighting.material.specular, c.specular);
  lighting.material.shininess = c.shininess;
  lighting.colourMaterial = c.colourMaterial;
  return lighting;
}

// The colour at pixel (x, y) as the browser build works it out: each corner lit and fogged,
// then the corners' colours interpolated with perspective, as the rasteriser does.
void Expected(const Case& c, int x, int y, float out[3]) {
  FfLighting lighting = LightingOf(c);
  FfMatrix modelview = ObjectToEye();
  float colours[3][4], ndc[3][2], w[3];
  for (int i = 0; i < 3; i++) {
    const float object[4] = {kCorners[i][0], kCorners[i][1], kCorners[i][2], 1};
    float eye[4], clip[4], normal[3];
    FfTransform(modelview, object, eye);
    FfTransform(kProjection, eye, clip);
    FfTransformNormal(modelview, kNormals[i], normal);
    FfLightVertex(lighting, c.colour, eye, normal, colours[i]);
    float keep = 1;
    if (c.fog) {
      keep = FfLinearFog(1, 4, eye);
      keep = keep < 0 ? 0 : keep > 1 ? 1 : keep;
    }
    for (int k = 0; k < 3; k++) colours[i][k] *= keep;
    ndc[i][0] = clip[0] / clip[3];
    ndc[i][1] = clip[1] / clip[3];
    w[i] = clip[3];
  }
  float px = (x + 0.5f) / kSize * 2 - 1, py = (y + 0.5f) / kSize * 2 - 1;
  float area = (ndc[1][0] - ndc[0][0]) * (ndc[2][1] - ndc[0][1]) -
               (ndc[2][0] - ndc[0][0]) * (ndc[1][1] - ndc[0][1]);
  float b1 = ((px - ndc[0][0]) * (ndc[2][1] - ndc[0][1]) - (ndc[2][0] - ndc[0][0]) * (py - ndc[0][1])) / area;
  float b2 = ((ndc[1][0] - ndc[0][0]) * (py - ndc[0][1]) - (px - ndc[0][0]) * (ndc[1][1] - ndc[0][1])) / area;
  float screen[3] = {1 - b1 - b2, b1, b2};
  EXPECT_TRUE(screen[0] > 0 && b1 > 0 && b2 > 0) << "(" << x << ", " << y << ") lies outside";
  float sum = 0;
  for (int i = 0; i < 3; i++) sum += screen[i] / w[i];
  for (int k = 0; k < 3; k++) {
    out[k] = 0;
    for (int i = 0; i < 3; i++) out[k] += screen[i] / w[i] / sum * colours[i][k];
  }
}

// The same through OpenGL 1.1 on the desktop; the pixel's colour, 0..1.
void Rendered(const Case& c, int x, int y, float out[3]) {
  const char* failure = nullptr;
  PlatformOffscreenGl* surface = PlatformCreateOffscreenGl(kSize, kSize, 16, &failure);
  ASSERT_NE(surface, nullptr) << failure;
  glViewport(0, 0, kSize, kSize);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(kProjection.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  for (size_t i = 0; i < c.lights.size(); i++) {
    const LightSetting& light = c.lights[i];
    GLenum unit = GL_LIGHT0 + static_cast<GLenum>(i);
    glLightfv(unit, GL_POSITION, light.position);
    glLightfv(unit, GL_SPOT_DIRECTION, light.spotDirection);
    glLightf(unit, GL_SPOT_CUTOFF, light.spotCutoff);
    glLightf(unit, GL_SPOT_EXPONENT, light.spotExponent);
    glLightfv(unit, GL_AMBIENT, light.ambient);
    glLightfv(unit, GL_DIFFUSE, light.diffuse);
    glLightfv(unit, GL_SPECULAR, light.specular);
    glEnable(unit);
  }
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c.emission);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c.specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, c.shininess);
  if (c.colourMaterial) glEnable(GL_COLOR_MATERIAL);
  if (c.fog) {
    const float black[4] = {0, 0, 0, 1};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 1);
    glFogf(GL_FOG_END, 4);
    glFogfv(GL_FOG_COLOR, black);
    glEnable(GL_FOG);
  }
  glShadeModel(GL_SMOOTH);
  glLoadMatrixf(ObjectToEye().m);
  glColor4fv(c.colour);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; i++) {
    glNormal3fv(kNormals[i]);
    glVertex3fv(kCorners[i]);
  }
  glEnd();
  std::vector<uint8_t> bgra(kSize * kSize * 4);
  PlatformReadOffscreenGl(surface, bgra.data());
  const uint8_t* pixel = &bgra[(y * kSize + x) * 4];  // bottom row first, as y counts
  out[0] = pixel[2] / 255.0f;
  out[1] = pixel[1] / 255.0f;
  out[2] = pixel[0] / 255.0f;
  PlatformDestroyOffscreenGl(surface);
}

TEST(WebFixedFunction, LightsAndFogsAsOpenGlDoes) {
  const int samples[][2] = {{12, 12}, {30, 20}, {18, 34}};
  for (const Case& c : kCases) {
    for (const auto& at : samples) {
      float expected[3], rendered[3];
      Expected(c, at[0], at[1], expected);
      Rendered(c, at[0], at[1], rendered);
      for (int k = 0; k < 3; k++) {
        // An 8-bit channel, rounded or truncated, and a little of the rasteriser's own
        // interpolation error.
        EXPECT_NEAR(rendered[k], expected[k], 3.0f / 255)
            << c.name << ", channel " << k << " at (" << at[0] << ", " << at[1] << ")";
      }
    }
  }
}

}  // namespace
