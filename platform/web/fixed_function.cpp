// OpenGL 1.1's per-vertex arithmetic: matrices, lighting and linear fog.
#include "fixed_function.h"

#include <cmath>
#include <cstring>

namespace {

void Copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

void Normalise(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero rather than being divided by nothing; a positional light exactly at
  // the vertex gives such a vector, and its dot products are then 0.
  if (length > 0) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Clamp(float value) { return value < 0 ? 0 : value > 1 ? 1 : value; }

// 0 outside the cone, else the cosine to the spot's axis raised to its exponent.
float SpotFactor(const FfLight& light, const float toLight[3]) {
  // Exactly 180 marks a light without a cone, so neither the direction nor the exponent counts.
  if (light.spotCutoff == 180) return 1;
  float axis[3] = {light.spotDirection[0], light.spotDirection[1], light.spotDirection[2]};
  Normalise(axis);
  const float fromLight[3] = {-toLight[0], -toLight[1], -toLight[2]};
  float cosine = Dot(fromLight, axis);
  // A wider angle has a smaller cosine: a cutoff of 60 degrees gives 0.5, so a cosine of 0.4 lies
  // outside the cone.
  if (cosine < std::cos(light.spotCutoff * 0.017453292f)) return 0;
  return light.spotExponent == 0 ? 1.0f : std::pow(cosine, light.spotExponent);
}

}  // namespace

void FfResetLighting(FfLighting* lighting) {
  *lighting = FfLighting{};
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  // Fields not set from here on keep the zero of the assignment above: lights disabled, colour
  // tracking off, both exponents 0.
  for (int i = 0; i < kFixedFunctionLights; i++) {
    FfLight& light = lighting->lights[i];
    Copy4(light.ambient, black);
    Copy4(light.diffuse, i == 0 ? white : black);
    Copy4(light.specular, i == 0 ? white : black);
    const float position[4] = {0, 0, 1, 0};
    Copy4(light.position, position);
    light.spotDirection[2] = -1;
    light.spotCutoff = 180;
  }
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  Copy4(lighting->material.ambient, ambient);
  Copy4(lighting->material.diffuse, diffuse);
  Copy4(lighting->material.specular, black);
  Copy4(lighting->material.emission, black);
  Copy4(lighting->sceneAmbient, ambient);
}

void FfIdentity(FfMatrix* matrix) {
  std::memset(matrix->m, 0, sizeof matrix->m);
  matrix->m[0] = matrix->m[5] = matrix->m[10] = matrix->m[15] = 1;
}

// The product applies b first, then a, so the matrix calls pass the current matrix as a. It is
// built in a local, which lets a caller assign the result over either operand.
FfMatrix FfMultiply(const FfMatrix& a, const FfMatrix& b) {
  FfMatrix product;
  for (int column = 0; column < 4; column++) {
    for (int row = 0; row < 4; row++) {
      float sum = 0;
      for (int k = 0; k < 4; k++) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
      product.m[column * 4 + row] = sum;
    }
  }
  return product;
}

FfMatrix FfFrustum(double left, double right, double bottom, double top, double zNear,
                   double zFar) {
  FfMatrix frustum = {};
  frustum.m[0] = static_cast<float>(2 * zNear / (right - left));
  frustum.m[5] = static_cast<float>(2 * zNear / (top - bottom));
  frustum.m[8] = static_cast<float>((right + left) / (right - left));
  frustum.m[9] = static_cast<float>((top + bottom) / (top - bottom));
  frustum.m[10] = static_cast<float>(-(zFar + zNear) / (zFar - zNear));
  // Clip w becomes -z of the eye position, which makes the later divide a perspective one. With
  // near 1 and far 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 /
  // 3 = 1.
  frustum.m[11] = -1;
  frustum.m[14] = static_cast<float>(-2 * zFar * zNear / (zFar - zNear));
  return frustum;
}

// The two arrays must not overlap, since every row reads all of the input after earlier rows have
// been written.
void FfTransform(const FfMatrix& matrix, const float in[4], float out[4]) {
  for (int row = 0; row < 4; row++) {
    out[row] = matrix.m[row] * in[0] + matrix.m[4 + row] * in[1] + matrix.m[8 + row] * in[2] +
               matrix.m[12 + row] * in[3];
  }
}

// The cofactor matrix of the upper 3 x 3 is its inverse transpose times the determinant.
void FfTransformNormal(const FfMatrix& matrix, const float in[3], float out[3]) {
  const float* m = matrix.m;
  float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  const float cofactor[9] = {e * i - f * h, f * g - d * i, d * h - e * g,
                             c * h - b * i, a * i - c * g, b * g - a * h,
                             b * f - c * e, c * d - a * f, a * e - b * d};
  float determinant = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
  // A matrix that cannot be inverted yields a zero normal instead of infinities. A uniform scale
  // of 2 has cofactors of 4 and a determinant of 8, so a unit normal comes out at length 0.5.
  float scale = determinant != 0 ? 1 / determinant : 0;
  for (int row = 0; row < 3; row++) {
    out[row] = scale * (cofactor[row * 3] * in[0] + cofactor[row * 3 + 1] * in[1] +
                        cofactor[row * 3 + 2] * in[2]);
  }
}

void FfNormalise(float v[3]) { Normalise(v); }

void FfLightVertex(const FfLighting& lighting, const float colour[4], const float eye[4],
                   const float normal[3], float out[4]) {
  const FfMaterial& material = lighting.material;
  const float* ambient = lighting.colourMaterial ? colour : material.ambient;
  const float* diffuse = lighting.colourMaterial ? colour : material.diffuse;
  float sum[3];
  // Emission and scene ambient count even when no light is enabled.
  for (int c = 0; c < 3; c++) sum[c] = material.emission[c] + lighting.sceneAmbient[c] * ambient[c];
  for (const FfLight& light : lighting.lights) {
    if (!light.enabled) continue;
    float toLight[3];
    for (int c = 0; c < 3; c++) {
      toLight[c] = light.position[3] == 0 ? light.position[c]
                                          : light.position[c] / light.position[3] - eye[c] / eye[3];
    }
    Normalise(toLight);
    float spot = SpotFactor(light, toLight);
    // Outside the cone a light adds nothing, not even its ambient part.
    if (spot == 0) continue;
    float lambert = Dot(normal, toLight);
    float specular = 0;
    // A surface turned away from the light gets neither diffuse nor specular, but still the
    // light's ambient.
    if (lambert > 0) {
      float half[3] = {toLight[0], toLight[1], toLight[2] + 1};  // the viewer looks down -z
      Normalise(half);
      float facing = Dot(normal, half);
      if (facing > 0) specular = material.shininess == 0 ? 1.0f : std::pow(facing, material.shininess);
    } else {
      lambert = 0;
    }
    for (int c = 0; c < 3; c++) {
      sum[c] += spot * (light.ambient[c] * ambient[c] + lambert * light.diffuse[c] * diffuse[c] +
                        specular * light.specular[c] * material.specular[c]);
    }
  }
  // Only the finished sum is clamped, so contributions of 0.7 and 0.6 saturate at 1.
  for (int c = 0; c < 3; c++) out[c] = Clamp(sum[c]);
  // Alpha comes from the diffuse colour alone; lights do not change it.
  out[3] = Clamp(diffuse[3]);
}

float FfLinearFog(float start, float end, const float eye[4]) {
  float distance = std::fabs(eye[2] / (eye[3] != 0 ? eye[3] : 1));
  // With start 10 and end 30, a distance of 15 gives 0.75. Values beyond 0..1 are left for the
  // fragment shader to clamp after interpolation; equal start and end mean no fog.
  return end != start ? (end - distance) / (end - start) : 1;
}
