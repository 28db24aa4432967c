// K3D vector arithmetic on three 32-bit floats.
#include <cmath>

#include "engine/k3d.h"

// Provides the component-wise arithmetic and the products from which the meshes' normals and the
// renderer's matrices are built.
K3DVector operator+(const K3DVector& a, const K3DVector& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

K3DVector operator-(const K3DVector& a, const K3DVector& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

K3DVector operator*(const K3DVector& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

K3DVector operator/(const K3DVector& v, float s) {
  // One division serves all three components. A zero s yields infinities or NaNs, so callers must
  // exclude it.
  const float reciprocal = 1.0f / s;
  return {v.x * reciprocal, v.y * reciprocal, v.z * reciprocal};
}

float Length(const K3DVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float Dot(const K3DVector& a, const K3DVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Order matters: x cross y gives z, while y cross x gives -z.
K3DVector Cross(const K3DVector& a, const K3DVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
