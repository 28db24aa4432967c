// The fire surface as the slice sweep built it before the surface was split into straight
// passes over flat arrays: every vertex and triangle set in the sweep itself, through slice
// cells that hold vertex references. Kept for the tests, which check that both give the same
// pools bit for bit. It reads the show's fire and case table (FireField, CaseTable) and the
// surface's normal sources, and writes through the surface's look-up arrays and counts.
#include "sweep_reference.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "services/exit.h"
#include "effect/case_table.h"
#include "effect/fire_volume.h"
#include "effect/polygonise.h"

namespace firereference {
namespace {

// A vertex handed out for a cut edge, with the colour its height gives it.
struct EdgeVertex {
  K3DVertex* vertex;
  K3DColour colour;
};

// The cut edges that end at one lattice point of a slice. An entry is meaningful only when
// that edge was found cut in the current frame; no other is ever read.
struct SweepCell {
  EdgeVertex edgeX;  // on the edge from (x-1, y) to (x, y) of this slice
  EdgeVertex edgeY;  // on the edge from (x, y-1) to (x, y) of this slice
  EdgeVertex edgeZ;  // on the edge from the previous slice's (x, y) to this one
};

// One slice of the lattice: which points are hot, a bit per point, and the cells. The heat
// values themselves are read from the fire volume when an edge is cut.
struct SweepPlane {
  uint32_t hotRows[kLatticeSize];            // [y], bit x set when point (x, y) is hot
  SweepCell cells[kLatticeSize][kLatticeSize];  // [y][x]
};

SweepPlane Planes[2];
FireSurface* Out = nullptr;  // the surface being built

// ---------------------------------------------------------------------------------------------
// The lattice

// The lattice shows layers 2..20 of the volume; layers 0 and 1 are where the seeds settle.
constexpr int32_t kFirstShownLayer = 2;

// Evaluated in float at compile time: 18 * spacing rounds to exactly 300, so the lattice
// ends at exactly +150 whatever the target's run-time float evaluation does.
constexpr std::array<float, kLatticeSize> Coordinates = [] {
  std::array<float, kLatticeSize> table{};
  for (int32_t i = 0; i < kLatticeSize; ++i) {
    table[i] = static_cast<float>(i) * kLatticeSpacing + kLatticeOrigin;
  }
  return table;
}();
static_assert(Coordinates[0] == -150.0f && Coordinates[kLatticeSize - 1] == 150.0f);

float EdgeCrossing(int32_t upper, float lowerValue, float upperValue) {
  // Wider than float from float operands, rounded to float once at the end. Heat values are
  // small integers, so (50 - v) * h is exact and only the quotient and the difference round:
  // double gives the same floats as extended precision for every pair of heats from -500 to
  // 500 (the fire holds -20 to 127), which the tests check, at a fraction of the cost.
  // The values differ: exactly one of them is above the threshold.
  const double end = Coordinates[upper];
  const double spacing = kLatticeSpacing;
  const double threshold = kFireThreshold;
  return static_cast<float>(end - (threshold - upperValue) * spacing /
                                      (static_cast<double>(lowerValue) - upperValue));
}

float HeatAt(int32_t x, int32_t y, int32_t z) {
  return static_cast<float>(FireField.heat[y + kFirstShownLayer][z][x]);
}

constexpr std::array<uint32_t, kLatticeSize> PointBits = [] {
  std::array<uint32_t, kLatticeSize> bits{};
  for (int32_t x = 0; x < kLatticeSize; ++x) bits[x] = 1u << x;
  return bits;
}();

// Bit x set when point (x, y, z) is hot: the sign of threshold - heat, so exactly 50 is cold.
uint32_t HotRow(int32_t y, int32_t z) {
  const int32_t* heat = FireField.heat[y + kFirstShownLayer][z];
  uint32_t row = 0;
  for (int32_t x = 0; x < kLatticeSize; ++x) {
    const uint32_t hot = kFireThreshold - static_cast<float>(heat[x]) < 0.0f;
    row |= -hot & PointBits[x];  // no branch, so the compiler can test many points at once
  }
  return row;
}

// ---------------------------------------------------------------------------------------------
// The pools

// Red at the bottom (y = -150) turning yellow at the top (y = 150), drawn with alpha 200.
// Built as one word: a colour assembled byte by byte and read back whole by the setter
// stalls the store buffer on every corner.
K3DColour FlameColourAtHeight(float y) {
  const uint32_t green = static_cast<uint8_t>(static_cast<int32_t>((y - kLatticeOrigin) * 0.85f));
  const uint32_t red = 255, blue = 0, alpha = 200;
  return std::bit_cast<K3DColour>(red | green << 8 | blue << 16 | alpha << 24);
}

// A vertex's height never changes within the frame, so its colour is worked out once here
// rather than for each of the corners that will use it.
EdgeVertex NewVertex(const K3DVector& position) {
  if (Out->vertexCount == kFireVertexLimit) ExitApplication("Ran out of vertices");
  K3DVertex* vertex = Out->vertexLUT[Out->vertexCount++];
  vertex->SetPosition(position);
  return {vertex, FlameColourAtHeight(position.y)};
}

// ---------------------------------------------------------------------------------------------
// The slice sweep
//
// Hotness is kept as a bit per point, so that a whole row's cut edges and non-empty cubes
// come from a few logical operations and only the points where something happens are
// visited, still in increasing x and in the order z edge, x edge, y edge, cube.

constexpr uint32_t kInnerPoints = ((1u << kLatticeSize) - 1) & ~1u;  // x = 1..18
constexpr uint32_t FIRST_POINT = 1u;                                 // x = 0

// The slice being built (current), the one before it (previous, null for slice 0), at z.
struct Sweep {
  SweepPlane* current;
  const SweepPlane* previous;
  int32_t z;
};

// Each edge owns its vertex at its upper end, the point (x, y) of the current slice.
void CutEdgeZ(const Sweep& s, int32_t x, int32_t y) {
  const float crossing = EdgeCrossing(s.z, HeatAt(x, y, s.z - 1), HeatAt(x, y, s.z));
  s.current->cells[y][x].edgeZ = NewVertex({Coordinates[x], Coordinates[y], crossing});
}

void CutEdgeX(const Sweep& s, int32_t x, int32_t y) {
  const float crossing = EdgeCrossing(x, HeatAt(x - 1, y, s.z), HeatAt(x, y, s.z));
  s.current->cells[y][x].edgeX = NewVertex({crossing, Coordinates[y], Coordinates[s.z]});
}

void CutEdgeY(const Sweep& s, int32_t x, int32_t y) {
  const float crossing = EdgeCrossing(y, HeatAt(x, y - 1, s.z), HeatAt(x, y, s.z));
  s.current->cells[y][x].edgeY = NewVertex({Coordinates[x], crossing, Coordinates[s.z]});
}

// The four rows of hotness that the cubes of row y span: current and previous slice, at
// rows y and y - 1.
struct CubeRows {
  uint32_t current, currentBelow, previous, previousBelow;
};

// Bit x set for each cube, with highest corner (x, y), whose corners are neither all hot nor
// all cold: exactly the cubes whose case has triangles.
uint32_t CubesWithTriangles(const CubeRows& r) {
  const uint32_t allHot = r.current & r.currentBelow & r.previous & r.previousBelow;
  const uint32_t anyHot = r.current | r.currentBelow | r.previous | r.previousBelow;
  return (anyHot | anyHot << 1) & ~(allHot & allHot << 1) & kInnerPoints;
}

// Corner numbering: 0 (x-1, y), 1 (x-1, y-1), 2 (x, y-1), 3 (x, y) in the current slice,
// 4..7 the same in the previous one.
int32_t CubeCase(const CubeRows& r, int32_t x) {
  const int32_t left = x - 1;
  return static_cast<int32_t>((r.current >> left & 1) | (r.currentBelow >> left & 1) << 1 |
                              (r.currentBelow >> x & 1) << 2 | (r.current >> x & 1) << 3 |
                              (r.previous >> left & 1) << 4 | (r.previousBelow >> left & 1) << 5 |
                              (r.previousBelow >> x & 1) << 6 | (r.previous >> x & 1) << 7);
}

// Where the vertex of each cube edge is kept: the cell at the edge's upper end, in the
// current slice (plane 0) or the previous one (plane 1), as a byte offset from the cell of
// the cube's highest corner.
struct CubeEdgeCell {
  int32_t plane;
  int32_t offset;
};

constexpr CubeEdgeCell EdgeCell(int32_t plane, int32_t dx, int32_t dy, size_t field) {
  const int32_t cell = (dy * kLatticeSize + dx) * static_cast<int32_t>(sizeof(SweepCell));
  return {plane, cell + static_cast<int32_t>(field)};
}

constexpr CubeEdgeCell CubeEdgeCells[kCubeEdges] = {
    EdgeCell(0, 0, 0, offsetof(SweepCell, edgeX)),
    EdgeCell(0, -1, 0, offsetof(SweepCell, edgeY)),
    EdgeCell(0, 0, -1, offsetof(SweepCell, edgeX)),
    EdgeCell(0, 0, 0, offsetof(SweepCell, edgeY)),
    EdgeCell(1, -1, 0, offsetof(SweepCell, edgeY)),
    EdgeCell(1, 0, -1, offsetof(SweepCell, edgeX)),
    EdgeCell(1, 0, 0, offsetof(SweepCell, edgeY)),
    EdgeCell(1, 0, 0, offsetof(SweepCell, edgeX)),
    EdgeCell(0, -1, 0, offsetof(SweepCell, edgeZ)),
    EdgeCell(0, -1, -1, offsetof(SweepCell, edgeZ)),
    EdgeCell(0, 0, -1, offsetof(SweepCell, edgeZ)),
    EdgeCell(0, 0, 0, offsetof(SweepCell, edgeZ)),
};

// Every edge a case's triangles use is cut, and its vertex was handed out earlier in this
// frame: in the previous slice, or in this one before the cube's highest corner was reached.
// Each corner takes its vertex's colour as it is set.
void EmitCube(const Sweep& s, const CubeRows& rows, int32_t x, int32_t y) {
  const CaseRecord& record = CaseTable[CubeCase(rows, x)];
  // Nothing but the pool's end can happen between this cube's triangles, so one test for
  // all of them stops at the same triangle as a test for each would.
  if (Out->triangleCount + record.triangleCount > kFireTriangleLimit) {
    ExitApplication("Ran out of triangles");
  }
  const char* const corners[2] = {reinterpret_cast<const char*>(&s.current->cells[y][x]),
                                  reinterpret_cast<const char*>(&s.previous->cells[y][x])};
  K3DTriangle* const* triangles = &Out->triangleLUT[Out->triangleCount];
  Out->triangleCount += record.triangleCount;
  for (int32_t t = 0; t < record.triangleCount; ++t) {
    K3DTriangle* triangle = triangles[t];
    for (int32_t corner = 0; corner < 3; ++corner) {
      const int32_t edge = record.edges[3 * t + corner];
      if (edge < 0 || edge >= kCubeEdges) continue;  // names no edge: the corner stays unset
      const CubeEdgeCell& where = CubeEdgeCells[edge];
      const EdgeVertex& edgeVertex =
          *reinterpret_cast<const EdgeVertex*>(corners[where.plane] + where.offset);
      triangle->SetVertex(corner, edgeVertex.vertex);
      triangle->SetColour(corner, edgeVertex.colour);
    }
  }
}

// The cut edges and the cubes (there are none in row 0 or in slice 0) of the points of row
// y that are in the mask.
void SweepRow(const Sweep& s, int32_t y, uint32_t points) {
  const uint32_t here = s.current->hotRows[y];
  const uint32_t zCuts = s.previous ? here ^ s.previous->hotRows[y] : 0;
  const uint32_t xCuts = (here ^ here << 1) & kInnerPoints;
  const uint32_t yCuts = y > 0 ? here ^ s.current->hotRows[y - 1] : 0;
  CubeRows rows = {};
  uint32_t cubes = 0;
  if (s.previous && y > 0) {
    rows = {here, s.current->hotRows[y - 1], s.previous->hotRows[y], s.previous->hotRows[y - 1]};
    cubes = CubesWithTriangles(rows);
  }
  uint32_t busy = (zCuts | xCuts | yCuts | cubes) & points;
  while (busy) {
    const int32_t x = std::countr_zero(busy);
    busy &= busy - 1;
    const uint32_t bit = 1u << x;
    if (zCuts & bit) CutEdgeZ(s, x, y);
    if (xCuts & bit) CutEdgeX(s, x, y);
    if (yCuts & bit) CutEdgeY(s, x, y);
    if (cubes & bit) EmitCube(s, rows, x, y);
  }
}

// Point (0, 0), then the rest of row 0, then the rest of column 0, then the inner rows.
void SweepSlice(const Sweep& s) {
  for (int32_t y = 0; y < kLatticeSize; ++y) s.current->hotRows[y] = HotRow(y, s.z);
  SweepRow(s, 0, FIRST_POINT | kInnerPoints);
  for (int32_t y = 1; y < kLatticeSize; ++y) SweepRow(s, y, FIRST_POINT);
  for (int32_t y = 1; y < kLatticeSize; ++y) SweepRow(s, y, kInnerPoints);
}

void BuildSurface() {
  SweepPlane* current = &Planes[0];
  SweepPlane* previous = &Planes[1];
  SweepSlice({current, nullptr, 0});
  for (int32_t z = 1; z < kLatticeSize; ++z) {
    std::swap(current, previous);
    SweepSlice({current, previous, z});
  }
}

// ---------------------------------------------------------------------------------------------
// Shading

// Scratch for the normals, laid out so that the compiler works on several vertices at once;
// each vertex still sums its sources in order. Blocks small enough to stay in the first-level
// cache while all the sources are added.
constexpr int32_t NORMAL_BLOCK = 64;
float PositionX[NORMAL_BLOCK], PositionY[NORMAL_BLOCK], PositionZ[NORMAL_BLOCK];
float NormalX[NORMAL_BLOCK], NormalY[NORMAL_BLOCK], NormalZ[NORMAL_BLOCK];

// 2 (p - s) / |p - s|^4 for one source, added to each vertex's sum, repeats times: the
// sources usually all sit on one point, and then every one of them adds this very term.
void AddSourceTerm(const K3DVector& source, int32_t repeats, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float dx = PositionX[i] - source.x;
    const float dy = PositionY[i] - source.y;
    const float dz = PositionZ[i] - source.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    const float weight = 1.0f / (squared * squared);
    const float termX = dx * 2.0f * weight;
    const float termY = dy * 2.0f * weight;
    const float termZ = dz * 2.0f * weight;
    for (int32_t r = 0; r < repeats; ++r) {
      NormalX[i] += termX;
      NormalY[i] += termY;
      NormalZ[i] += termZ;
    }
  }
}

void Normalise(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float reciprocal =
        1.0f / std::sqrt(NormalX[i] * NormalX[i] + NormalY[i] * NormalY[i] +
                         NormalZ[i] * NormalZ[i]);
    NormalX[i] *= reciprocal;
    NormalY[i] *= reciprocal;
    NormalZ[i] *= reciprocal;
  }
}

// Bit for bit, so that coinciding sources give exactly the terms they would one by one.
bool SourcesCoincide() {
  for (const K3DVector& source : Out->normalSources) {
    if (std::memcmp(&source, &Out->normalSources[0], sizeof source) != 0) return false;
  }
  return true;
}

// The sum over the sources of 2 (p - s) / |p - s|^4, normalised: pointing away from the
// sources, the nearer ones weighing more. A vertex that sits on a source has no direction
// from it and points straight up.
void SetNormalsOfBlock(K3DVertex* const* vertices, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const K3DVector p = vertices[i]->GetPosition();
    PositionX[i] = p.x;
    PositionY[i] = p.y;
    PositionZ[i] = p.z;
    NormalX[i] = NormalY[i] = NormalZ[i] = 0;
  }
  if (SourcesCoincide()) {
    AddSourceTerm(Out->normalSources[0], kNormalSourceCount, count);
  } else {
    for (const K3DVector& source : Out->normalSources) AddSourceTerm(source, 1, count);
  }
  Normalise(count);
  for (int32_t i = 0; i < count; ++i) {
    if (std::isfinite(NormalX[i]) && std::isfinite(NormalY[i]) && std::isfinite(NormalZ[i])) {
      vertices[i]->SetNormal({NormalX[i], NormalY[i], NormalZ[i]});
    } else {
      vertices[i]->SetNormal({0, 1, 0});
    }
  }
}

void SetNormals() {
  for (int32_t first = 0; first < Out->vertexCount; first += NORMAL_BLOCK) {
    SetNormalsOfBlock(&Out->vertexLUT[first], std::min(NORMAL_BLOCK, Out->vertexCount - first));
  }
}

}  // namespace

void SweepPolygoniseFire(FireSurface& surface) {
  Out = &surface;
  Out->vertexCount = 0;
  Out->triangleCount = 0;
  BuildSurface();
  Out->object->SetActiveTriangleCount(Out->triangleCount);
  SetNormals();
}

}  // namespace firereference
