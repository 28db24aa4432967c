// A fire object with its look-up arrays and slice planes, filled as scene construction fills
// them, and a surface record over them with the normal sources at the origin: what a surface
// build needs outside the show (the tests, the fire's bench, the fingerprint). Large (the pools
// hold 3000 vertices and 5000 triangles), so it belongs on the heap or in static storage.
#pragma once

#include "effect/polygonise.h"
#include "engine/k3d.h"

struct FirePools {
  K3DObject fire{0, 1, kFireTriangleLimit, kFireVertexLimit};
  K3DVertex* vertices[kFireVertexLimit];
  K3DTriangle* triangles[kFireTriangleLimit];
  SlicePlanes planes;
  FireSurface surface;

  FirePools();
  FirePools(const FirePools&) = delete;
  FirePools& operator=(const FirePools&) = delete;

  // Pool index of a vertex of this object: the look-up array lists the pool in order.
  int Index(const K3DVertex* vertex) const { return static_cast<int>(vertex - vertices[0]); }
};
