// The fire surface: marching cubes over the visible 19 x 19 x 19 part of the fire volume,
// into the fixed vertex and triangle pools of the fire object, every frame. The lattice is
// swept slice by slice with two slices in memory; every cut lattice edge gets one vertex,
// kept in the slice cell at the edge's upper end, so neighbouring cubes share it.
#pragma once

#include <cstdint>

#include "effect/case_table.h"
#include "effect/fire_volume.h"
#include "engine/k3d.h"

constexpr int32_t kLatticeSize = 19;           // points per axis
constexpr int32_t kFireVertexLimit = 3000;     // entries of VertexLUT
constexpr int32_t kFireTriangleLimit = 5000;   // entries of TriangleLUT
constexpr int32_t kNormalSourceCount = 8;
constexpr float kFireThreshold = 50.0f;        // hotter than this is inside the flames
constexpr float kLatticeSpacing = 16.666666f;  // world units between lattice points
constexpr float kLatticeOrigin = -150.0f;      // world coordinate of lattice index 0

enum EdgeAxis : int32_t { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };
constexpr int32_t kSlicePoints = kLatticeSize * kLatticeSize;

// The two slices of the lattice that the sweep keeps, in one block, swapping roles after every
// slice: which points are hot, and the numbers (0..2999) of the vertices handed out in this
// frame for the cut edges that end at each point. Edge x of point (x, y) runs from (x-1, y),
// edge y from (x, y-1), edge z from the previous slice's (x, y). An entry is meaningful only
// when that edge was found cut in the current frame; no other is ever read. The heat values
// themselves are read from the fire volume when an edge is cut.
struct SlicePlanes {
  uint32_t hotRows[2][kLatticeSize];  // [plane][y], bit x set when point (x, y) is hot
  // [plane][y][x][axis] at EdgeSlot: one flat array, so that a cube reaches each of its
  // edges, in either slice, by one distance from its highest corner.
  uint16_t edgeVertices[2 * kSlicePoints * 3];
};

constexpr int32_t EdgeSlot(int32_t plane, int32_t y, int32_t x, EdgeAxis axis) {
  return ((plane * kLatticeSize + y) * kLatticeSize + x) * 3 + axis;
}

// The fire's surface and everything its build works on: the fire object with its look-up
// arrays, the two slice planes, the normal sources and what the last build handed out. The
// scene makes the show's one; a test or a bench may point one at pools of its own. The arrays
// are the maker's: the build only reads and writes through them.
struct FireSurface {
  K3DObject* object = nullptr;            // holds 3000 pool vertices and 5000 pool triangles
  K3DVertex** vertexLUT = nullptr;        // kFireVertexLimit references to its pool vertices
  K3DTriangle** triangleLUT = nullptr;    // kFireTriangleLimit references to its pool triangles
  SlicePlanes* planes = nullptr;
  K3DVector normalSources[kNormalSourceCount] = {};  // all at the origin in the show
  int32_t vertexCount = 0;                // handed out by the last build
  int32_t triangleCount = 0;
};

// World coordinate of lattice index 0..18, on any axis: index * spacing - 150.
float LatticeCoordinate(int32_t index);

// Where the heat crosses 50 on an edge from index upper-1 (heat lowerValue) to index upper
// (heat upperValue), measured back from the upper end. The two must differ in hotness.
float EdgeCrossing(int32_t upper, float lowerValue, float upperValue);

// Rebuilds the surface from a volume and a case table: positions, corners and their colours
// by height, the active triangle count, unit normals pointing away from the normal sources (a
// vertex that sits on the sources, where they give no direction, gets (0, 1, 0)). Needing a
// 3001st vertex or a 5001st triangle ends the program ("Ran out of vertices", "Ran out of
// triangles").
void BuildFireSurface(FireSurface& surface, const FireVolume& volume,
                      const CaseRecord (&caseTable)[kCaseCount]);
