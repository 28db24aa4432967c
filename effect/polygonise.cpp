// The fire surface, rebuilt every frame by marching cubes over the visible lattice.
//
// The work is split into straight passes over flat arrays: the sweep numbers the cut edges
// (keeping each edge's lattice point beside its number) and lists every triangle's corners as
// vertex numbers; then the crossings, the colours and the normals are worked out vertex by
// vertex, and last everything is written into the fire object's vertices and triangles.
#include "effect/polygonise.h"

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

// ---------------------------------------------------------------------------------------------
// The lattice: coordinates, hotness and edge crossings

// The lattice shows layers 2..20 of the volume; layers 0 and 1 are where the seeds settle.
constexpr int32_t kFirstShownLayer = 2;

// Evaluated in float at compile time: 18 * spacing rounds to exactly 300, so the lattice
// ends at exactly +150 whatever the target's run-time float evaluation does.
static constexpr std::array<float, kLatticeSize> Coordinates = [] {
  std::array<float, kLatticeSize> table{};
  for (int32_t i = 0; i < kLatticeSize; ++i) {
    table[i] = static_cast<float>(i) * kLatticeSpacing + kLatticeOrigin;
  }
  return table;
}();
static_assert(Coordinates[0] == -150.0f && Coordinates[kLatticeSize - 1] == 150.0f);

float LatticeCoordinate(int32_t index) { return Coordinates[index]; }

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

static constexpr std::array<uint32_t, kLatticeSize> PointBits = [] {
  std::array<uint32_t, kLatticeSize> bits{};
  for (int32_t x = 0; x < kLatticeSize; ++x) bits[x] = 1u << x;
  return bits;
}();

// Bit x set when point (x, y, z) is hot: the sign of threshold - heat, so exactly 50 is cold.
static uint32_t HotRow(const FireVolume& volume, int32_t y, int32_t z) {
  const int32_t* heat = volume.heat[y + kFirstShownLayer][z];
  uint32_t row = 0;
  for (int32_t x = 0; x < kLatticeSize; ++x) {
    const uint32_t hot = kFireThreshold - static_cast<float>(heat[x]) < 0.0f;
    row |= -hot & PointBits[x];  // no branch, so the compiler can test many points at once
  }
  return row;
}

// ---------------------------------------------------------------------------------------------
// The slice-by-slice sweep
//
// Hotness is kept as a bit per point, so that a whole row's cut edges and non-empty cubes
// come from a few logical operations and only the points where something happens are
// visited, still in increasing x and in the order z edge, x edge, y edge, cube. A point's
// three edges are written whether cut or not, and the count moves on by the cut ones only;
// a cube always writes twelve corners and moves the triangle count on by its own. Nothing
// branches on the data but the walk over the set bits.

constexpr uint32_t kInnerPoints = ((1u << kLatticeSize) - 1) & ~1u;  // x = 1..18
constexpr int32_t kRowEdges = 3 * kLatticeSize;  // the most cut edges one row can have
constexpr uint16_t kNoVertex = 0xFFFF;  // a corner the case table leaves unset

// A cut edge, by the lattice point at its upper end: x | y << 8 | z << 16 | axis << 24.
constexpr uint32_t EdgeCode(uint32_t x, uint32_t y, uint32_t z, EdgeAxis axis) {
  return x | y << 8 | z << 16 | static_cast<uint32_t>(axis) << 24;
}

// The frame's flat arrays: working memory of one build, which the main thread runs one at a
// time, so they are kept here rather than in every surface. Stores run ahead of the counts by
// up to a row's edges or a cube's corners, which the slack takes.
// Separate arrays rather than one structure, so that the compiler sees they never overlap and
// works on several vertices at once.
static uint32_t EdgeCodes[kFireVertexLimit + kRowEdges];              // by vertex number
static uint16_t Corners[3 * kFireTriangleLimit + kCaseEdgeSlots];    // vertex numbers
static bool SomeCornerUnset;  // this frame: a case table entry left a corner unset
static float PositionX[kFireVertexLimit], PositionY[kFireVertexLimit],
    PositionZ[kFireVertexLimit];
static float NormalX[kFireVertexLimit], NormalY[kFireVertexLimit], NormalZ[kFireVertexLimit];
static uint32_t Colours[kFireVertexLimit];  // K3DColour as one word

// The slice being built into plane current, at z; the other plane holds the one before it
// from slice 1 on.
struct Sweep {
  const FireVolume& volume;
  SlicePlanes& planes;
  int32_t current;
  bool hasPrevious;
  int32_t z;

  uint32_t* Rows() const { return planes.hotRows[current]; }
  const uint32_t* PreviousRows() const { return planes.hotRows[1 - current]; }
  // The slots of point (x, y) of the current slice.
  uint16_t* Slots(int32_t y, int32_t x) const {
    return &planes.edgeVertices[EdgeSlot(current, y, x, kAxisX)];
  }
};

// The cut edges of a row, a bit per point for each axis.
struct RowCuts {
  uint32_t z, x, y;
};

// Numbers point x's three edges from vertex number n on, in the order z, x, y: each is written,
// and counted only when it is cut. Returns the next number.
static int32_t NumberPoint(uint16_t* slots, uint32_t x, uint32_t y, uint32_t z,
                           const RowCuts& cuts, int32_t n) {
  EdgeCodes[n] = EdgeCode(x, y, z, kAxisZ);
  slots[kAxisZ] = static_cast<uint16_t>(n);
  n += cuts.z >> x & 1;
  EdgeCodes[n] = EdgeCode(x, y, z, kAxisX);
  slots[kAxisX] = static_cast<uint16_t>(n);
  n += cuts.x >> x & 1;
  EdgeCodes[n] = EdgeCode(x, y, z, kAxisY);
  slots[kAxisY] = static_cast<uint16_t>(n);
  n += cuts.y >> x & 1;
  return n;
}

static void CheckVertexPool(int32_t n) {
  if (n > kFireVertexLimit) ExitApplication("Ran out of vertices");
}

// Bit x set for each cube, with highest corner (x, y), whose corners are neither all hot nor
// all cold: exactly the cubes whose case has triangles.
static uint32_t CubesWithTriangles(uint32_t current, uint32_t currentBelow, uint32_t previous,
                                   uint32_t previousBelow) {
  const uint32_t allHot = current & currentBelow & previous & previousBelow;
  const uint32_t anyHot = current | currentBelow | previous | previousBelow;
  return (anyHot | anyHot << 1) & ~(allHot & allHot << 1) & kInnerPoints;
}

// Bit x of a row to bit 2x, eight bits at a time.
static constexpr std::array<uint16_t, 256> SpreadBits = [] {
  std::array<uint16_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    for (uint32_t i = 0; i < 8; ++i) table[b] |= static_cast<uint16_t>((b >> i & 1) << (2 * i));
  }
  return table;
}();

// Rows y and y - 1 of one slice side by side: bit 2x is (x, y), bit 2x + 1 is (x, y - 1). Four
// bits from 2 (x - 1) on are then the slice's corners of the cube at x.
static uint64_t RowPair(uint32_t row, uint32_t rowBelow) {
  const auto spread = [](uint32_t r) {
    return uint64_t{SpreadBits[r & 255]} | uint64_t{SpreadBits[r >> 8 & 255]} << 16 |
           uint64_t{SpreadBits[r >> 16 & 255]} << 32;
  };
  return spread(row) | spread(rowBelow) << 1;
}

// Where each cube edge's vertex number is kept: at the edge's upper end, in the current
// slice (A) or the previous one (B), at the cube's highest corner (x, y) or one step back.
struct CubeEdgeSlot {
  bool previous;
  int32_t dx, dy;
  EdgeAxis axis;
};

static constexpr CubeEdgeSlot CubeEdgeSlots[kCubeEdges] = {
    {false, 0, 0, kAxisX},   // 0: A(x, y).edgeX
    {false, -1, 0, kAxisY},  // 1: A(x-1, y).edgeY
    {false, 0, -1, kAxisX},  // 2: A(x, y-1).edgeX
    {false, 0, 0, kAxisY},   // 3: A(x, y).edgeY
    {true, -1, 0, kAxisY},   // 4: B(x-1, y).edgeY
    {true, 0, -1, kAxisX},   // 5: B(x, y-1).edgeX
    {true, 0, 0, kAxisY},    // 6: B(x, y).edgeY
    {true, 0, 0, kAxisX},    // 7: B(x, y).edgeX
    {false, -1, 0, kAxisZ},  // 8: A(x-1, y).edgeZ
    {false, -1, -1, kAxisZ}, // 9: A(x-1, y-1).edgeZ
    {false, 0, -1, kAxisZ},  // 10: A(x, y-1).edgeZ
    {false, 0, 0, kAxisZ},   // 11: A(x, y).edgeZ
};

// A cube's triangles for each combination of its corners, indexed by the four corner bits of
// each slice as RowPair lays them out: the case table's record with each corner's edge turned
// into the distance of its slot from the cube's highest corner's first slot. The previous
// slice lies one plane further on or one back, as the current one is plane 0 or 1, so there
// is a table for each. Built again when the case table changes. Small, so that the cases in
// use stay in the first-level cache.
struct CubeCorners {
  int16_t distances[kCaseEdgeSlots];  // in slots; unused slots 0
  int16_t triangleCount;
  bool complete;                      // every corner names an edge
  uint8_t padding[5];                 // 32 bytes in all: an entry is found by a shift
};
static_assert(sizeof(CubeCorners) == 32);

struct CubeTables {
  const CaseRecord* caseTable = nullptr;  // what they were derived from
  int32_t caseTableBuilds = -1;
  CubeCorners byCurrentPlane[2][kCaseCount];
};
static CubeTables Cubes;

// The case number of the corner bits of RowPair order: per slice (x-1, y), (x-1, y-1), (x, y),
// (x, y-1) in bits 0..3, current slice low; the case numbering wants (x, y-1) before (x, y).
static constexpr int32_t CaseOfCornerBits(uint32_t bits) {
  const auto slice = [](uint32_t b) { return (b & 3) | (b >> 3 & 1) << 2 | (b >> 2 & 1) << 3; };
  return static_cast<int32_t>(slice(bits & 15) | slice(bits >> 4) << 4);
}

static int16_t SlotDistance(const CubeEdgeSlot& slot, int32_t currentPlane) {
  const int32_t plane = slot.previous ? 1 - currentPlane : currentPlane;
  return static_cast<int16_t>(EdgeSlot(plane, slot.dy, slot.dx, slot.axis) -
                              EdgeSlot(currentPlane, 0, 0, kAxisX));
}

static void DeriveCubeCorners(const CaseRecord (&caseTable)[kCaseCount], int32_t currentPlane,
                              CubeCorners* table) {
  for (uint32_t bits = 0; bits < kCaseCount; ++bits) {
    const CaseRecord& record = caseTable[CaseOfCornerBits(bits)];
    CubeCorners& cube = table[bits];
    cube = CubeCorners{};
    cube.triangleCount = static_cast<int16_t>(record.triangleCount);
    cube.complete = true;
    for (int32_t slot = 0; slot < 3 * record.triangleCount; ++slot) {
      const int32_t edge = record.edges[slot];
      if (edge < 0 || edge >= kCubeEdges) {
        cube.complete = false;
        continue;
      }
      cube.distances[slot] = SlotDistance(CubeEdgeSlots[edge], currentPlane);
    }
  }
}

static void PrepareCubeTables(const CaseRecord (&caseTable)[kCaseCount]) {
  if (Cubes.caseTable == caseTable && Cubes.caseTableBuilds == CaseTableBuilds) return;
  DeriveCubeCorners(caseTable, 0, Cubes.byCurrentPlane[0]);
  DeriveCubeCorners(caseTable, 1, Cubes.byCurrentPlane[1]);
  Cubes.caseTable = caseTable;
  Cubes.caseTableBuilds = CaseTableBuilds;
}

static const CaseRecord& CaseTableOf(uint32_t bits) {
  return Cubes.caseTable[CaseOfCornerBits(bits)];
}

// A corner left unset by the case table keeps whatever the pool triangle had.
static void MarkUnsetCorners(const CaseRecord& record, uint16_t* corners) {
  for (int32_t slot = 0; slot < 3 * record.triangleCount; ++slot) {
    const int32_t edge = record.edges[slot];
    if (edge < 0 || edge >= kCubeEdges) corners[slot] = kNoVertex;
  }
  SomeCornerUnset = true;
}

// The counts so far, as the sweep goes.
struct Counts {
  int32_t vertices, triangles;
};

// Row 0: point (0, 0) and the x edges. No cube has its highest corner here.
static void SweepFirstRow(const Sweep& s, Counts& counts) {
  const uint32_t here = s.Rows()[0];
  const RowCuts cuts = {s.hasPrevious ? here ^ s.PreviousRows()[0] : 0,
                        (here ^ here << 1) & kInnerPoints, 0};
  int32_t n = counts.vertices;
  for (uint32_t busy = cuts.z | cuts.x; busy; busy &= busy - 1) {
    const uint32_t x = static_cast<uint32_t>(std::countr_zero(busy));
    n = NumberPoint(s.Slots(0, static_cast<int32_t>(x)), x, 0, s.z, cuts, n);
  }
  CheckVertexPool(n);
  counts.vertices = n;
}

// Column 0 below row 0: the z and y edges, every point in turn. No cube here either.
static void SweepFirstColumn(const Sweep& s, Counts& counts) {
  const uint32_t* rows = s.Rows();
  int32_t n = counts.vertices;
  for (int32_t y = 1; y < kLatticeSize; ++y) {
    const RowCuts cuts = {s.hasPrevious ? rows[y] ^ s.PreviousRows()[y] : 0, 0,
                          rows[y] ^ rows[y - 1]};
    n = NumberPoint(s.Slots(y, 0), 0, y, s.z, cuts, n);
  }
  CheckVertexPool(n);
  counts.vertices = n;
}

// An inner row: at each point with a cut edge or a cube, the edges, then (from slice 1 on) the
// cube whose highest corner it is. The twelve corners are always written and the triangle
// count moves on by the cube's own count, 0 for a cube whose corners all agree.
template <bool kCubes>
static void SweepInnerRow(const Sweep& s, int32_t y, Counts& counts) {
  const uint32_t here = s.Rows()[y], below = s.Rows()[y - 1];
  const RowCuts cuts = {kCubes ? (here ^ s.PreviousRows()[y]) & kInnerPoints : 0,
                        (here ^ here << 1) & kInnerPoints, (here ^ below) & kInnerPoints};
  uint32_t cubes = 0;
  uint64_t currentPair = 0, previousPair = 0;
  if constexpr (kCubes) {
    const uint32_t previous = s.PreviousRows()[y], previousBelow = s.PreviousRows()[y - 1];
    cubes = CubesWithTriangles(here, below, previous, previousBelow);
    currentPair = RowPair(here, below);
    previousPair = RowPair(previous, previousBelow);
  }
  const CubeCorners* table = Cubes.byCurrentPlane[s.current];
  uint16_t* row = s.Slots(y, 0);
  int32_t n = counts.vertices, t = counts.triangles;
  for (uint32_t busy = cuts.z | cuts.x | cuts.y | cubes; busy; busy &= busy - 1) {
    const uint32_t x = static_cast<uint32_t>(std::countr_zero(busy));
    uint16_t* slots = row + 3 * x;
    n = NumberPoint(slots, x, y, s.z, cuts, n);
    CheckVertexPool(n);
    if constexpr (kCubes) {
      const uint32_t shift = 2 * (x - 1);
      const uint32_t bits =
          static_cast<uint32_t>((currentPair >> shift & 15) | (previousPair >> shift & 15) << 4);
      const CubeCorners& cube = table[bits];
      // Nothing but the pool's end can happen between this cube's triangles, so one test for
      // all of them stops at the same triangle as a test for each would.
      if (t + cube.triangleCount > kFireTriangleLimit) ExitApplication("Ran out of triangles");
      uint16_t* corners = &Corners[3 * t];
      // Three triangles' corners always; a fourth triangle is rare enough to be tested for.
#pragma GCC unroll 9
      for (int32_t slot = 0; slot < 9; ++slot) corners[slot] = slots[cube.distances[slot]];
      if (cube.triangleCount > 3) {
        for (int32_t slot = 9; slot < kCaseEdgeSlots; ++slot) {
          corners[slot] = slots[cube.distances[slot]];
        }
      }
      if (!cube.complete) MarkUnsetCorners(CaseTableOf(bits), corners);
      t += cube.triangleCount;
    }
  }
  counts.vertices = n;
  counts.triangles = t;
}

// Point (0, 0), then the rest of row 0, then the rest of column 0, then the inner rows.
static void SweepSlice(const Sweep& s, Counts& counts) {
  for (int32_t y = 0; y < kLatticeSize; ++y) s.Rows()[y] = HotRow(s.volume, y, s.z);
  SweepFirstRow(s, counts);
  SweepFirstColumn(s, counts);
  for (int32_t y = 1; y < kLatticeSize; ++y) {
    if (s.hasPrevious) {
      SweepInnerRow<true>(s, y, counts);
    } else {
      SweepInnerRow<false>(s, y, counts);
    }
  }
}

// Slice 0 into plane 0, then the planes take turns.
static Counts Sweep3D(SlicePlanes& planes, const FireVolume& volume,
                      const CaseRecord (&caseTable)[kCaseCount]) {
  PrepareCubeTables(caseTable);
  SomeCornerUnset = false;
  Counts counts{0, 0};
  for (int32_t z = 0; z < kLatticeSize; ++z) {
    SweepSlice({volume, planes, z & 1, z > 0, z}, counts);
  }
  return counts;
}

// ---------------------------------------------------------------------------------------------
// Vertices: crossings, colours and normals

// Each vertex lies on its edge where the heat crosses 50; the other two coordinates are the
// edge's lattice coordinates. The axis picks table entries and a place in a small array rather
// than branches: the axes of successive vertices follow no pattern a predictor could learn.
static void FindCrossings(const FireVolume& volume, int32_t count) {
  const int32_t* heat = &volume.heat[kFirstShownLayer][0][0];
  constexpr int32_t strides[3] = {1, kFireRows * kFireColumns, kFireColumns};  // x, y, z
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t code = EdgeCodes[i];
    const uint32_t axis = code >> 24;
    const int32_t x = code & 255, y = code >> 8 & 255, z = code >> 16 & 255;
    const int32_t upper = (y * kFireRows + z) * kFireColumns + x;
    const int32_t along = static_cast<int32_t>(code >> (8 * axis) & 255);
    float position[3] = {Coordinates[x], Coordinates[y], Coordinates[z]};
    position[axis] = EdgeCrossing(along, static_cast<float>(heat[upper - strides[axis]]),
                                  static_cast<float>(heat[upper]));
    PositionX[i] = position[0];
    PositionY[i] = position[1];
    PositionZ[i] = position[2];
  }
}

// Red at the bottom (y = -150) turning yellow at the top (y = 150), drawn with alpha 200.
// Built as one word, which lets the compiler colour several vertices at once.
static void ColourByHeight(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t green =
        static_cast<uint8_t>(static_cast<int32_t>((PositionY[i] - kLatticeOrigin) * 0.85f));
    const uint32_t red = 255, blue = 0, alpha = 200;
    Colours[i] = red | green << 8 | blue << 16 | alpha << 24;
  }
}

// Bit for bit, so that coinciding sources give exactly the terms they would one by one.
static bool SourcesCoincide(const K3DVector (&sources)[kNormalSourceCount]) {
  for (const K3DVector& source : sources) {
    if (std::memcmp(&source, &sources[0], sizeof source) != 0) return false;
  }
  return true;
}

// 2 (p - s) / |p - s|^4 for one source.
struct SourceTerm {
  float x, y, z;
};

static SourceTerm TermOf(float px, float py, float pz, float sx, float sy, float sz) {
  const float dx = px - sx;
  const float dy = py - sy;
  const float dz = pz - sz;
  const float squared = dx * dx + dy * dy + dz * dz;
  const float weight = 1.0f / (squared * squared);
  return {dx * 2.0f * weight, dy * 2.0f * weight, dz * 2.0f * weight};
}

// Unit length; a vertex that sits on a source has no direction from it (the sum is not a
// number) and points straight up instead.
static void Normalise(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float x = NormalX[i], y = NormalY[i], z = NormalZ[i];
    const float reciprocal = 1.0f / std::sqrt(x * x + y * y + z * z);
    const float nx = x * reciprocal, ny = y * reciprocal, nz = z * reciprocal;
    // Each test as a number, so that the three are combined without branches.
    const int32_t finite =
        int32_t{std::isfinite(nx)} & int32_t{std::isfinite(ny)} & int32_t{std::isfinite(nz)};
    NormalX[i] = finite ? nx : 0.0f;
    NormalY[i] = finite ? ny : 1.0f;
    NormalZ[i] = finite ? nz : 0.0f;
  }
}

// The sources usually all sit on one point, and then every one of them adds this very term.
static void NormalsFromOnePoint(K3DVector source, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const SourceTerm term =
        TermOf(PositionX[i], PositionY[i], PositionZ[i], source.x, source.y, source.z);
    float x = 0.0f, y = 0.0f, z = 0.0f;
#pragma GCC unroll 8
    for (int32_t s = 0; s < kNormalSourceCount; ++s) {
      x += term.x;
      y += term.y;
      z += term.z;
    }
    NormalX[i] = x;
    NormalY[i] = y;
    NormalZ[i] = z;
  }
}

static void NormalsFromEverySource(const K3DVector (&sources)[kNormalSourceCount],
                                   int32_t count) {
  float sx[kNormalSourceCount], sy[kNormalSourceCount], sz[kNormalSourceCount];
  for (int32_t s = 0; s < kNormalSourceCount; ++s) {
    sx[s] = sources[s].x;
    sy[s] = sources[s].y;
    sz[s] = sources[s].z;
  }
  for (int32_t i = 0; i < count; ++i) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (int32_t s = 0; s < kNormalSourceCount; ++s) {
      const SourceTerm term = TermOf(PositionX[i], PositionY[i], PositionZ[i], sx[s], sy[s], sz[s]);
      x += term.x;
      y += term.y;
      z += term.z;
    }
    NormalX[i] = x;
    NormalY[i] = y;
    NormalZ[i] = z;
  }
}

// The sum over the sources of 2 (p - s) / |p - s|^4, normalised: pointing away from the
// sources, the nearer ones weighing more. Each vertex sums its sources in order.
static void FindNormals(const K3DVector (&sources)[kNormalSourceCount], int32_t count) {
  if (SourcesCoincide(sources)) {
    NormalsFromOnePoint(sources[0], count);
  } else {
    NormalsFromEverySource(sources, count);
  }
  Normalise(count);
}

// ---------------------------------------------------------------------------------------------
// Writing the pools

static void WriteVertices(K3DVertex* const* vertexLUT, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    K3DVertex* vertex = vertexLUT[i];
    vertex->SetPosition({PositionX[i], PositionY[i], PositionZ[i]});
    vertex->SetNormal({NormalX[i], NormalY[i], NormalZ[i]});
  }
}

// Each corner takes its vertex and that vertex's colour.
static void WriteCorner(K3DVertex* const* vertexLUT, K3DTriangle* triangle, int32_t corner,
                        uint16_t number) {
  triangle->SetVertex(corner, vertexLUT[number]);
  triangle->SetColour(corner, std::bit_cast<K3DColour>(Colours[number]));
}

static void WriteTriangles(const FireSurface& surface, int32_t count) {
  K3DVertex* const* vertices = surface.vertexLUT;
  if (SomeCornerUnset) {
    for (int32_t slot = 0; slot < 3 * count; ++slot) {
      if (Corners[slot] == kNoVertex) continue;
      WriteCorner(vertices, surface.triangleLUT[slot / 3], slot % 3, Corners[slot]);
    }
    return;
  }
  for (int32_t t = 0; t < count; ++t) {
    K3DTriangle* triangle = surface.triangleLUT[t];
    WriteCorner(vertices, triangle, 0, Corners[3 * t]);
    WriteCorner(vertices, triangle, 1, Corners[3 * t + 1]);
    WriteCorner(vertices, triangle, 2, Corners[3 * t + 2]);
  }
}

void BuildFireSurface(FireSurface& surface, const FireVolume& volume,
                      const CaseRecord (&caseTable)[kCaseCount]) {
  surface.vertexCount = 0;
  surface.triangleCount = 0;
  const Counts counts = Sweep3D(*surface.planes, volume, caseTable);
  surface.vertexCount = counts.vertices;
  surface.triangleCount = counts.triangles;
  FindCrossings(volume, counts.vertices);
  ColourByHeight(counts.vertices);
  FindNormals(surface.normalSources, counts.vertices);
  WriteVertices(surface.vertexLUT, counts.vertices);
  WriteTriangles(surface, counts.triangles);
  surface.object->SetActiveTriangleCount(counts.triangles);
}
