// The fire surface, rebuilt every frame by marching cubes over the visible lattice.
//
// Sections: [LATTICE] coordinates, classification and edge crossings; [POOLS] handing out
// vertices and triangles; [SWEEP] the slice-by-slice sweep and the cubes; [SHADING] normals
// and colours.
#include "effect/polygonise.h"

#include <array>
#include <cmath>

#include "app/services/exit.h"
#include "effect/case_table.h"
#include "effect/fire_volume.h"

K3DObject* FireObject = nullptr;
K3DVertex** VertexLUT = nullptr;
K3DTriangle** TriangleLUT = nullptr;
SlicePlane* Plane1 = nullptr;
SlicePlane* Plane2 = nullptr;
K3DVector NormalSources[NORMAL_SOURCE_COUNT] = {};
int32_t FireVertexCount = 0;
int32_t FireTriangleCount = 0;

// ---------------------------------------------------------------------------------------------
// [LATTICE]

// The lattice shows layers 2..20 of the volume; layers 0 and 1 are where the seeds settle.
constexpr int32_t FIRST_SHOWN_LAYER = 2;

// Evaluated in float at compile time: 18 * spacing rounds to exactly 300, so the lattice
// ends at exactly +150 whatever the target's run-time float evaluation does.
static constexpr std::array<float, LATTICE_SIZE> Coordinates = [] {
  std::array<float, LATTICE_SIZE> table{};
  for (int32_t i = 0; i < LATTICE_SIZE; ++i) {
    table[i] = static_cast<float>(i) * LATTICE_SPACING + LATTICE_ORIGIN;
  }
  return table;
}();
static_assert(Coordinates[0] == -150.0f && Coordinates[LATTICE_SIZE - 1] == 150.0f);

float LatticeCoordinate(int32_t index) { return Coordinates[index]; }

float EdgeCrossing(int32_t upper, float lowerValue, float upperValue) {
  // Extended precision from float operands, rounded once to float at the end. The values
  // differ: exactly one of them is above the threshold.
  const long double end = Coordinates[upper];
  const long double spacing = LATTICE_SPACING;
  const long double threshold = FIRE_THRESHOLD;
  return static_cast<float>(end - (threshold - upperValue) * spacing /
                                      (static_cast<long double>(lowerValue) - upperValue));
}

static void Classify(SliceCell& cell, int32_t x, int32_t y, int32_t z) {
  cell.value = static_cast<float>(FireField.heat[y + FIRST_SHOWN_LAYER][z][x]);
  // The sign of threshold - value: exactly 50 counts as cold.
  cell.hot = std::signbit(FIRE_THRESHOLD - cell.value) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// [POOLS]

static K3DVertex* NewVertex(const K3DVector& position) {
  if (FireVertexCount == FIRE_VERTEX_LIMIT) ExitApplication("Ran out of vertices");
  K3DVertex* vertex = VertexLUT[FireVertexCount++];
  vertex->SetPosition(position);
  return vertex;
}

static K3DTriangle* NewTriangle() {
  if (FireTriangleCount == FIRE_TRIANGLE_LIMIT) ExitApplication("Ran out of triangles");
  return TriangleLUT[FireTriangleCount++];
}

// ---------------------------------------------------------------------------------------------
// [SWEEP]

// The slice being built (current) and the one before it (previous), at slice index z.
struct Sweep {
  SlicePlane* current;
  SlicePlane* previous;
  int32_t z;
  SliceCell& At(int32_t x, int32_t y) const { return current->cells[y][x]; }
  SliceCell& Before(int32_t x, int32_t y) const { return previous->cells[y][x]; }
};

// Each edge test compares a point with its lower neighbour on one axis and, when they differ
// in hotness, puts a vertex on the crossing, owned by the upper point.
static void CutEdgeZ(const Sweep& s, int32_t x, int32_t y) {
  SliceCell& cell = s.At(x, y);
  const SliceCell& lower = s.Before(x, y);
  if (cell.hot == lower.hot) return;
  cell.edgeZ = NewVertex({Coordinates[x], Coordinates[y], EdgeCrossing(s.z, lower.value, cell.value)});
}

static void CutEdgeX(const Sweep& s, int32_t x, int32_t y) {
  SliceCell& cell = s.At(x, y);
  const SliceCell& lower = s.At(x - 1, y);
  if (cell.hot == lower.hot) return;
  cell.edgeX = NewVertex({EdgeCrossing(x, lower.value, cell.value), Coordinates[y], Coordinates[s.z]});
}

static void CutEdgeY(const Sweep& s, int32_t x, int32_t y) {
  SliceCell& cell = s.At(x, y);
  const SliceCell& lower = s.At(x, y - 1);
  if (cell.hot == lower.hot) return;
  cell.edgeY = NewVertex({Coordinates[x], EdgeCrossing(y, lower.value, cell.value), Coordinates[s.z]});
}

// The corners of the cube whose highest corner is (x, y) of the current slice, as a case
// number: bits 0..3 from the current slice, 4..7 from the previous one.
static int32_t CubeCase(const Sweep& s, int32_t x, int32_t y) {
  return s.At(x - 1, y).hot | s.At(x - 1, y - 1).hot << 1 | s.At(x, y - 1).hot << 2 |
         s.At(x, y).hot << 3 | s.Before(x - 1, y).hot << 4 | s.Before(x - 1, y - 1).hot << 5 |
         s.Before(x, y - 1).hot << 6 | s.Before(x, y).hot << 7;
}

// The vertex of cube edge 0..11, read from the cell at that edge's upper end.
static K3DVertex* CubeEdgeVertex(const Sweep& s, int32_t x, int32_t y, int32_t edge) {
  switch (edge) {
    case 0: return s.At(x, y).edgeX;
    case 1: return s.At(x - 1, y).edgeY;
    case 2: return s.At(x, y - 1).edgeX;
    case 3: return s.At(x, y).edgeY;
    case 4: return s.Before(x - 1, y).edgeY;
    case 5: return s.Before(x, y - 1).edgeX;
    case 6: return s.Before(x, y).edgeY;
    case 7: return s.Before(x, y).edgeX;
    case 8: return s.At(x - 1, y).edgeZ;
    case 9: return s.At(x - 1, y - 1).edgeZ;
    case 10: return s.At(x, y - 1).edgeZ;
    default: return s.At(x, y).edgeZ;
  }
}

// Every edge a case's triangles use is cut, and its vertex was handed out earlier in this
// frame: in the previous slice, or in this one before the cube's highest corner was reached.
static void EmitCube(const Sweep& s, int32_t x, int32_t y) {
  const CaseRecord& record = CaseTable[CubeCase(s, x, y)];
  for (int32_t t = 0; t < record.triangleCount; ++t) {
    K3DTriangle* triangle = NewTriangle();
    for (int32_t corner = 0; corner < 3; ++corner) {
      const int32_t edge = record.edges[3 * t + corner];
      if (edge < 0 || edge >= CUBE_EDGES) continue;  // names no edge: the corner stays unset
      triangle->SetVertex(corner, CubeEdgeVertex(s, x, y, edge));
    }
  }
}

// Slice 0 has nothing below it: only the x and y edges within it.
static void BuildFirstSlice(const Sweep& s) {
  Classify(s.At(0, 0), 0, 0, 0);
  for (int32_t x = 1; x < LATTICE_SIZE; ++x) {
    Classify(s.At(x, 0), x, 0, 0);
    CutEdgeX(s, x, 0);
  }
  for (int32_t y = 1; y < LATTICE_SIZE; ++y) {
    Classify(s.At(0, y), 0, y, 0);
    CutEdgeY(s, 0, y);
  }
  for (int32_t y = 1; y < LATTICE_SIZE; ++y) {
    for (int32_t x = 1; x < LATTICE_SIZE; ++x) {
      Classify(s.At(x, y), x, y, 0);
      CutEdgeX(s, x, y);
      CutEdgeY(s, x, y);
    }
  }
}

// Within a point the z edge comes first, then x, then y; the cube follows its highest corner.
static void BuildSlice(const Sweep& s) {
  Classify(s.At(0, 0), 0, 0, s.z);
  CutEdgeZ(s, 0, 0);
  for (int32_t x = 1; x < LATTICE_SIZE; ++x) {
    Classify(s.At(x, 0), x, 0, s.z);
    CutEdgeZ(s, x, 0);
    CutEdgeX(s, x, 0);
  }
  for (int32_t y = 1; y < LATTICE_SIZE; ++y) {
    Classify(s.At(0, y), 0, y, s.z);
    CutEdgeZ(s, 0, y);
    CutEdgeY(s, 0, y);
  }
  for (int32_t y = 1; y < LATTICE_SIZE; ++y) {
    for (int32_t x = 1; x < LATTICE_SIZE; ++x) {
      Classify(s.At(x, y), x, y, s.z);
      CutEdgeZ(s, x, y);
      CutEdgeX(s, x, y);
      CutEdgeY(s, x, y);
      EmitCube(s, x, y);
    }
  }
}

static void BuildSurface() {
  Sweep sweep = {Plane2, Plane1, 0};  // slice 0 goes into what becomes the previous plane
  BuildFirstSlice({sweep.previous, sweep.current, 0});
  for (int32_t z = 1; z < LATTICE_SIZE; ++z) {
    sweep.z = z;
    BuildSlice(sweep);
    SlicePlane* built = sweep.current;
    sweep.current = sweep.previous;
    sweep.previous = built;
  }
}

// ---------------------------------------------------------------------------------------------
// [SHADING]

// The sum over the sources of 2 (p - s) / |p - s|^4, normalised: pointing away from the
// sources, the nearer ones weighing more. A vertex that sits on a source has no direction
// from it; it keeps the normal it had rather than take NaNs.
static void SetNormals() {
  for (int32_t i = 0; i < FireVertexCount; ++i) {
    K3DVertex* vertex = VertexLUT[i];
    const K3DVector p = vertex->GetPosition();
    float nx = 0, ny = 0, nz = 0;
    for (const K3DVector& source : NormalSources) {
      const float dx = p.x - source.x, dy = p.y - source.y, dz = p.z - source.z;
      const float squared = dx * dx + dy * dy + dz * dz;
      const float weight = 1.0f / (squared * squared);
      nx += dx * 2.0f * weight;
      ny += dy * 2.0f * weight;
      nz += dz * 2.0f * weight;
    }
    const float reciprocal = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
    const K3DVector unit = {nx * reciprocal, ny * reciprocal, nz * reciprocal};
    if (std::isfinite(unit.x) && std::isfinite(unit.y) && std::isfinite(unit.z)) {
      vertex->SetNormal(unit);
    }
  }
}

// Red at the bottom (y = -150) turning yellow at the top (y = 150), drawn with alpha 200.
static uint8_t GreenAtHeight(float y) {
  return static_cast<uint8_t>(static_cast<int32_t>((y - LATTICE_ORIGIN) * 0.85f));
}

static void SetColours() {
  for (int32_t j = 0; j < FireTriangleCount; ++j) {
    K3DTriangle* triangle = TriangleLUT[j];
    for (int32_t corner = 0; corner < 3; ++corner) {
      K3DVertex* vertex = triangle->GetVertex(corner);
      if (!vertex) continue;
      triangle->SetColour(corner, {255, GreenAtHeight(vertex->GetPosition().y), 0, 200});
    }
  }
}

void PolygoniseFire() {
  FireVertexCount = 0;
  FireTriangleCount = 0;
  BuildSurface();
  FireObject->SetActiveTriangleCount(FireTriangleCount);
  SetNormals();
  SetColours();
}
