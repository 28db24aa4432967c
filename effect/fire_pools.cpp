/*
 * Enables the pooled vertices and triangles and points the surface record at them.
 */
#include "effect/fire_pools.h"

FirePools::FirePools() {
  for (int i = 0; i < kFireVertexLimit; ++i) {
    vertices[i] = fire.GetVertex(i);
    vertices[i]->Enable();
    vertices[i]->SetNormal({0, 0, 1});
  }
  for (int i = 0; i < kFireTriangleLimit; ++i) {
    triangles[i] = fire.GetTriangle(i);
    triangles[i]->Enable();
  }
  // These pointers lead into this object, so a memberwise copy would still build into the
  // original.
  surface.object = &fire;
  surface.vertexLUT = vertices;
  surface.triangleLUT = triangles;
  surface.planes = &planes;
}
