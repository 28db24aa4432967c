// The fire surface: marching cubes over the visible 19 x 19 x 19 part of the fire volume,
// into the fixed vertex and triangle pools of the fire object, every frame. The lattice is
// swept slice by slice with two slices in memory; every cut lattice edge gets one vertex,
// kept in the slice cell at the edge's upper end, so neighbouring cubes share it.
#pragma once

#include <cstdint>

#include "engine/k3d.h"

constexpr int32_t kLatticeSize = 19;           // points per axis
constexpr int32_t kFireVertexLimit = 3000;     // entries of VertexLUT
constexpr int32_t kFireTriangleLimit = 5000;   // entries of TriangleLUT
constexpr int32_t kNormalSourceCount = 8;
constexpr float kFireThreshold = 50.0f;        // hotter than this is inside the flames
constexpr float kLatticeSpacing = 16.666666f;  // world units between lattice points
constexpr float kLatticeOrigin = -150.0f;      // world coordinate of lattice index 0

// The cut edges that end at one lattice point of a slice, as the numbers (0..2999) of the
// vertices handed out for them in this frame. An entry is meaningful only when that edge was
// found cut in the current frame; no other is ever read.
struct SliceCell {
  uint16_t edgeX;  // on the edge from (x-1, y) to (x, y) of this slice
  uint16_t edgeY;  // on the edge from (x, y-1) to (x, y) of this slice
  uint16_t edgeZ;  // on the edge from the previous slice's (x, y) to this one
};

// One slice of the lattice: which points are hot, a bit per point, and the cells. The heat
// values themselves are read from the fire volume when an edge is cut.
struct SlicePlane {
  uint32_t hotRows[kLatticeSize];            // [y], bit x set when point (x, y) is hot
  SliceCell cells[kLatticeSize][kLatticeSize];  // [y][x]
};

// Made by scene construction; read by every frame's surface build.
extern K3DObject* FireObject;      // holds 3000 pool vertices and 5000 pool triangles
extern K3DVertex** VertexLUT;      // kFireVertexLimit references to its pool vertices
extern K3DTriangle** TriangleLUT;  // kFireTriangleLimit references to its pool triangles
extern SlicePlane* Plane1;         // the two slices, swapped after every slice
extern SlicePlane* Plane2;
extern K3DVector NormalSources[kNormalSourceCount];  // all at the origin for the whole run

// Vertices and triangles handed out by the last surface build.
extern int32_t FireVertexCount;
extern int32_t FireTriangleCount;

// World coordinate of lattice index 0..18, on any axis: index * spacing - 150.
float LatticeCoordinate(int32_t index);

// Where the heat crosses 50 on an edge from index upper-1 (heat lowerValue) to index upper
// (heat upperValue), measured back from the upper end. The two must differ in hotness.
float EdgeCrossing(int32_t upper, float lowerValue, float upperValue);

// Rebuilds the fire surface from FireField and CaseTable: positions, corners and their
// colours by height, the active triangle count, unit normals pointing away from the normal
// sources (a vertex that sits on the sources, where they give no direction, gets (0, 1, 0)).
// Needing a 3001st vertex or a 5001st triangle ends the program ("Ran out of
// vertices", "Ran out of triangles").
void PolygoniseFire();
