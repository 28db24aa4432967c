// What OpenGL 1.1 works out per vertex, as plain arithmetic: matrices, the lighting equation
// (local viewer off, one-sided) and linear fog. The browser's GL layer
// (platform/web/gl_immediate.cpp) lights its vertices with it; nothing here touches a context,
// so a test can hold it against a desktop OpenGL.
#pragma once

#include <cstdint>

constexpr int kFixedFunctionLights = 8;

struct FfMatrix {
  float m[16];  // column-major, as OpenGL keeps them
};

struct FfLight {
  bool enabled;
  float ambient[4], diffuse[4], specular[4];
  float position[4];       // eye space; w = 0 for a direction towards the light
  float spotDirection[3];  // eye space
  float spotCutoff;        // degrees; 180 = no spot
  float spotExponent;
};

struct FfMaterial {
  float ambient[4], diffuse[4], specular[4], emission[4];
  float shininess;
};

struct FfLighting {
  FfLight lights[kFixedFunctionLights];
  FfMaterial material;
  float sceneAmbient[4];
  bool colourMaterial;  // the current colour stands for the material's ambient and diffuse
};

// OpenGL's defaults: light 0 white, the others black, all pointing down -z from +z, no spots;
// the default material; scene ambient 0.2.
void FfResetLighting(FfLighting* lighting);

void FfIdentity(FfMatrix* matrix);
FfMatrix FfMultiply(const FfMatrix& a, const FfMatrix& b);
FfMatrix FfFrustum(double left, double right, double bottom, double top, double zNear,
                   double zFar);
void FfTransform(const FfMatrix& matrix, const float in[4], float out[4]);
// The normal through the inverse transpose of the matrix's upper 3 x 3. As in OpenGL, it keeps
// whatever length that gives; FfNormalise is what GL_NORMALIZE adds.
void FfTransformNormal(const FfMatrix& matrix, const float in[3], float out[3]);
void FfNormalise(float v[3]);

// The lit colour of a vertex at eye (eye space) with the normal (eye space, used at the length
// it has), given the current colour; every channel clamped to 0..1.
void FfLightVertex(const FfLighting& lighting, const float colour[4], const float eye[4],
                   const float normal[3], float out[4]);

// The fraction of the fragment's own colour that linear fog keeps at eye, before clamping.
float FfLinearFog(float start, float end, const float eye[4]);
