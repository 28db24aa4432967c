// Mesh operations of K3DObject that rewrite its pool vertices in place: smooth normals from
// the triangles, and a per-axis scale baked into positions and normals. These are the only
// places in the engine that normalise vertex normals.
#include "engine/k3d.h"
#include "engine/k3d_normalise.h"

// Unit normal of a counter-clockwise triangle, or false when it has no area to give one.
static bool FaceNormal(const K3DTriangle& triangle, K3DVector* normal) {
  const K3DVector p0 = triangle.vertices[0]->position;
  const K3DVector p1 = triangle.vertices[1]->position;
  const K3DVector p2 = triangle.vertices[2]->position;
  const K3DVector a = p1 - p0;
  const K3DVector b = p1 - p2;
  return NormaliseInto(Cross(b, a), normal);  // b × a = (p1 - p0) × (p2 - p0)
}

static bool HasAllCorners(const K3DTriangle& triangle) {
  return triangle.vertices[0] && triangle.vertices[1] && triangle.vertices[2];
}

void K3DObject::ComputeNormals() {
  for (int32_t i = 0; i < activeVertices; ++i) {
    K3DVertex& vertex = vertexPool[i];
    if (vertex.IsEnabled()) vertex.SetNormal({0, 0, 0});
  }
  for (int32_t i = 0; i < activeTriangles; ++i) {
    const K3DTriangle& triangle = trianglePool[i];
    // A triangle with a missing corner cannot be measured; a degenerate one has no normal.
    if (!triangle.IsEnabled() || !HasAllCorners(triangle)) continue;
    K3DVector normal;
    if (!FaceNormal(triangle, &normal)) continue;
    // Corners outside the active range or disabled still collect the contribution.
    for (K3DVertex* corner : triangle.vertices) corner->normal = corner->normal + normal;
  }
  // A vertex no face reached keeps the zero normal instead of NaNs.
  for (int32_t i = 0; i < activeVertices; ++i) {
    K3DVertex& vertex = vertexPool[i];
    if (vertex.IsEnabled()) NormaliseInto(vertex.normal, &vertex.normal);
  }
}

void K3DObject::ResetScale() {
  scale[0] = 1;
  scale[1] = 1;
  scale[2] = 1;
}

// The factor that takes one axis from its last applied scale to the new one. After a scale
// of 0 the axis has collapsed and no factor can restore it, so the vertices are left as they
// are (they stay 0 whatever the factor) and only the new scale is recorded.
static float AxisFactor(float newScale, int32_t apply, float* lastScale) {
  if (!apply) return 1;
  const float factor = *lastScale != 0.0f ? newScale / *lastScale : 1.0f;
  *lastScale = newScale;
  return factor;
}

void K3DObject::Rescale(float newScale, int32_t applyX, int32_t applyY, int32_t applyZ) {
  const float fx = AxisFactor(newScale, applyX, &scale[0]);
  const float fy = AxisFactor(newScale, applyY, &scale[1]);
  const float fz = AxisFactor(newScale, applyZ, &scale[2]);
  // Every pool vertex, used or not, so the whole pool stays at one scale.
  for (int32_t i = 0; i < vertexCapacity; ++i) {
    K3DVertex& vertex = vertexPool[i];
    vertex.position = {vertex.position.x * fx, vertex.position.y * fy, vertex.position.z * fz};
    const K3DVector stretched = {vertex.normal.x * fx, vertex.normal.y * fy, vertex.normal.z * fz};
    // A normal that the stretch reduced to zero (or that was zero) stays zero.
    vertex.normal = stretched;
    NormaliseInto(stretched, &vertex.normal);
  }
}
