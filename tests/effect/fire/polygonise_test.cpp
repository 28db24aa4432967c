// The fire surface: small hand-made volumes that show one behaviour each, the pool limits,
// and a thousand frames of the real fire against a plain cube-by-cube polygonisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "effect/case_table.h"
#include "effect/fire_pools.h"
#include "effect/fire_volume.h"
#include "effect/polygonise.h"

namespace {

const float h = kLatticeSpacing;

// The fixture's pools, for the helpers below.
FirePools* pools = nullptr;
FireSurface& Surface() { return pools->surface; }

// The scene the surface build expects: the fire object's pools behind the look-up arrays,
// two slice planes, the normal sources at the origin, the case table and an empty volume.
class SurfaceBuild : public testing::Test {
 protected:
  std::unique_ptr<FirePools> own = std::make_unique<FirePools>();
  K3DObject& fire = own->fire;
  K3DVertex** vertices = own->vertices;
  K3DTriangle** triangles = own->triangles;

  void SetUp() override {
    pools = own.get();
    BuildCaseTable();
    FireField.Reset();
  }
  void TearDown() override { pools = nullptr; }

  static void Polygonise() { BuildFireSurface(Surface(), FireField, CaseTable); }
  static void SetValue(int x, int y, int z, int32_t value) { FireField.heat[y + 2][z][x] = value; }

  // Index of a vertex handed out in this frame, or -1. The fixture's look-up array lists the
  // pool in order, so the pool index is the hand-out index.
  int VertexIndex(const K3DVertex* vertex) const {
    const ptrdiff_t index = vertex - vertices[0];
    return vertex && index >= 0 && index < Surface().vertexCount ? static_cast<int>(index) : -1;
  }

  void ExpectSameAsReference(const struct Reference& reference) const;
};

TEST_F(SurfaceBuild, AColdVolumeGivesNothing) {
  SetValue(3, 3, 3, 50);  // exactly the threshold is still cold
  Polygonise();
  EXPECT_EQ(Surface().vertexCount, 0);
  EXPECT_EQ(Surface().triangleCount, 0);
  EXPECT_EQ(fire.activeTriangles, 0);
}

// Cube-by-cube reference: every cube works out its own edge points, in sweep order.
struct ReferenceTriangle {
  K3DVector corner[3];
};
struct Reference {
  std::vector<ReferenceTriangle> triangles;
  std::vector<int> cases;  // case numbers of the cubes that gave triangles, in order
};

float Value(int x, int y, int z) { return static_cast<float>(FireField.heat[y + 2][z][x]); }
bool Hot(int x, int y, int z) { return Value(x, y, z) > 50.0f; }

// The crossing on the lattice edge from point a to point b, which differ on one axis only.
K3DVector ReferenceCrossing(const int a[3], const int b[3]) {
  const bool aIsUpper = a[0] + a[1] + a[2] > b[0] + b[1] + b[2];
  const int* upper = aIsUpper ? a : b;
  const int* lower = aIsUpper ? b : a;
  const float upperValue = Value(upper[0], upper[1], upper[2]);
  const float lowerValue = Value(lower[0], lower[1], lower[2]);
  float p[3];
  for (int axis = 0; axis < 3; ++axis) {
    const float coordinate = static_cast<float>(upper[axis]) * h - 150.0f;
    p[axis] = coordinate;
    if (upper[axis] != lower[axis]) {
      const long double crossing = static_cast<long double>(coordinate) -
                                   (50.0L - upperValue) * static_cast<long double>(h) /
                                       (static_cast<long double>(lowerValue) - upperValue);
      p[axis] = static_cast<float>(crossing);
    }
  }
  return {p[0], p[1], p[2]};
}

Reference PolygoniseCubeByCube() {
  // Corner n of the cube with highest corner (x, y, z) lies at (x - 1 + X, y - 1 + Y, z - 1 + Z).
  const int corner[8][3] = {{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
                            {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const int edgeEnds[12][2] = {{0, 3}, {0, 1}, {1, 2}, {2, 3}, {4, 5}, {5, 6},
                               {6, 7}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  Reference reference;
  for (int z = 1; z < 19; ++z) {
    for (int y = 1; y < 19; ++y) {
      for (int x = 1; x < 19; ++x) {
        int points[8][3];
        int caseNumber = 0;
        for (int n = 0; n < 8; ++n) {
          points[n][0] = x - 1 + corner[n][0];
          points[n][1] = y - 1 + corner[n][1];
          points[n][2] = z - 1 + corner[n][2];
          if (Hot(points[n][0], points[n][1], points[n][2])) caseNumber |= 1 << n;
        }
        const CaseRecord& record = CaseTable[caseNumber];
        if (record.triangleCount) reference.cases.push_back(caseNumber);
        for (int t = 0; t < record.triangleCount; ++t) {
          ReferenceTriangle triangle;
          for (int k = 0; k < 3; ++k) {
            const int edge = record.edges[3 * t + k];
            triangle.corner[k] =
                ReferenceCrossing(points[edgeEnds[edge][0]], points[edgeEnds[edge][1]]);
          }
          reference.triangles.push_back(triangle);
        }
      }
    }
  }
  return reference;
}

bool SamePosition(K3DVector a, K3DVector b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The normal as written, one vertex and one source at a time.
K3DVector ReferenceNormal(K3DVector p) {
  float nx = 0, ny = 0, nz = 0;
  for (const K3DVector& s : Surface().normalSources) {
    const float dx = p.x - s.x, dy = p.y - s.y, dz = p.z - s.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    const float weight = 1.0f / (squared * squared);
    nx += dx * 2.0f * weight;
    ny += dy * 2.0f * weight;
    nz += dz * 2.0f * weight;
  }
  const float reciprocal = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
  return {nx * reciprocal, ny * reciprocal, nz * reciprocal};
}

uint8_t ReferenceGreen(float y) {
  return static_cast<uint8_t>(static_cast<int32_t>((y + 150.0f) * 0.85f));
}

bool IsFinite(K3DVector v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

const K3DVector kStraightUp = {0, 1, 0};

// Every vertex of the frame carries its normal, every corner its vertex's colour. Returns how
// many vertices sat where the formula gives no direction; those point straight up.
int ExpectShading() {
  int undefined = 0;
  for (int i = 0; i < Surface().vertexCount; ++i) {
    const K3DVector p = Surface().vertexLUT[i]->GetPosition();
    const K3DVector expected = ReferenceNormal(p);
    const K3DVector normal = Surface().vertexLUT[i]->GetNormal();
    if (!IsFinite(expected)) {
      ++undefined;
      EXPECT_TRUE(SamePosition(normal, kStraightUp)) << "vertex " << i;
      continue;
    }
    EXPECT_TRUE(SamePosition(normal, expected)) << "vertex " << i;
  }
  for (int j = 0; j < Surface().triangleCount; ++j) {
    for (int k = 0; k < 3; ++k) {
      const K3DColour colour = Surface().triangleLUT[j]->GetColour(k);
      const uint8_t green = ReferenceGreen(Surface().triangleLUT[j]->GetVertex(k)->GetPosition().y);
      EXPECT_TRUE(colour.red == 255 && colour.green == green && colour.blue == 0 &&
                  colour.alpha == 200)
          << "triangle " << j << " corner " << k;
    }
  }
  return undefined;
}

// The pool triangles of this frame equal the reference position by position, and use only
// vertices handed out in this frame.
void SurfaceBuild::ExpectSameAsReference(const Reference& reference) const {
  ASSERT_EQ(Surface().triangleCount, static_cast<int>(reference.triangles.size()));
  for (int j = 0; j < Surface().triangleCount; ++j) {
    for (int k = 0; k < 3; ++k) {
      K3DVertex* vertex = Surface().triangleLUT[j]->GetVertex(k);
      ASSERT_GE(VertexIndex(vertex), 0) << "triangle " << j << " corner " << k;
      ASSERT_TRUE(SamePosition(vertex->GetPosition(), reference.triangles[j].corner[k]))
          << "triangle " << j << " corner " << k;
    }
  }
}

TEST_F(SurfaceBuild, OneHotPointIsWrappedByEightTrianglesOnSixVertices) {
  SetValue(9, 9, 9, 100);
  Polygonise();
  EXPECT_EQ(Surface().vertexCount, 6);
  EXPECT_EQ(Surface().triangleCount, 8);
  EXPECT_EQ(fire.activeTriangles, 8);

  const Reference reference = PolygoniseCubeByCube();
  EXPECT_EQ(reference.cases, (std::vector<int>{8, 1, 4, 2, 128, 16, 64, 32}));
  ExpectSameAsReference(reference);

  std::map<const K3DVertex*, int> uses;
  for (int j = 0; j < 8; ++j) {
    for (int k = 0; k < 3; ++k) ++uses[triangles[j]->GetVertex(k)];
  }
  EXPECT_EQ(uses.size(), 6u);
  for (const auto& [vertex, count] : uses) EXPECT_EQ(count, 4);

  // Handed out slice by slice, and within a point z edge, x edge, y edge: halfway between
  // 100 and 0, h/2 from the centre on each axis.
  const K3DVector order[6] = {{0, 0, -h / 2}, {-h / 2, 0, 0}, {0, -h / 2, 0},
                              {h / 2, 0, 0},  {0, h / 2, 0},  {0, 0, h / 2}};
  for (int i = 0; i < 6; ++i) {
    const K3DVector p = vertices[i]->GetPosition();
    EXPECT_NEAR(p.x, order[i].x, 1e-4f) << i;
    EXPECT_NEAR(p.y, order[i].y, 1e-4f) << i;
    EXPECT_NEAR(p.z, order[i].z, 1e-4f) << i;
  }
  // Normals point outwards.
  for (int i = 0; i < 6; ++i) {
    const K3DVector p = vertices[i]->GetPosition();
    const K3DVector n = vertices[i]->GetNormal();
    EXPECT_NEAR(Length(p), h / 2, 1e-4f);
    EXPECT_NEAR(n.x * p.x + n.y * p.y + n.z * p.z, h / 2, 1e-4f);
    EXPECT_NEAR(Length(n), 1, 1e-6f);
  }
}

TEST_F(SurfaceBuild, AnEdgeVertexInterpolatesTheCrossingOfFifty) {
  SetValue(4, 0, 0, 40);
  SetValue(5, 0, 0, 70);
  Polygonise();
  // The first vertex of the sweep: the x edge from (4, 0, 0) to (5, 0, 0), a third of the way.
  const K3DVector p = vertices[0]->GetPosition();
  EXPECT_NEAR(p.x, LatticeCoordinate(4) + h / 3, 1e-4f);
  EXPECT_NEAR(p.x, LatticeCoordinate(5) - 2 * h / 3, 1e-4f);
  EXPECT_EQ(p.y, -150.0f);
  EXPECT_EQ(p.z, -150.0f);
  EXPECT_EQ(Surface().vertexCount, 4);  // the hot point's three cut edges in the volume, and this one
}

TEST_F(SurfaceBuild, ColoursRunFromRedAtTheBottomToYellowAtTheTop) {
  // Hot points in the bottom, middle and top rows put vertices at heights -150, 0 and 150.
  for (int y : {0, 9, 18}) SetValue(5, y, 0, 100);
  Polygonise();
  std::map<float, int> greenAtHeight;
  for (int j = 0; j < Surface().triangleCount; ++j) {
    for (int k = 0; k < 3; ++k) {
      const K3DColour colour = triangles[j]->GetColour(k);
      EXPECT_EQ(colour.red, 255);
      EXPECT_EQ(colour.blue, 0);
      EXPECT_EQ(colour.alpha, 200);
      greenAtHeight[triangles[j]->GetVertex(k)->GetPosition().y] = colour.green;
    }
  }
  EXPECT_EQ(greenAtHeight.at(-150.0f), 0);
  EXPECT_EQ(greenAtHeight.at(0.0f), 127);
  EXPECT_EQ(greenAtHeight.at(150.0f), 255);
}

TEST_F(SurfaceBuild, AVertexOnTheNormalSourcesPointsStraightUp) {
  // Exactly 50 at the centre point, hot below it on x, y and z: each of the three crossings
  // lies on the origin, where the sources are (the fixture's pool normals are (0, 0, 1)).
  SetValue(8, 9, 9, 100);
  SetValue(9, 8, 9, 100);
  SetValue(9, 9, 8, 100);
  SetValue(9, 9, 9, 50);
  Polygonise();
  int atOrigin = 0;
  for (int i = 0; i < Surface().vertexCount; ++i) {
    const K3DVector p = vertices[i]->GetPosition();
    const K3DVector n = vertices[i]->GetNormal();
    if (SamePosition(p, {0, 0, 0})) {
      ++atOrigin;
      EXPECT_TRUE(SamePosition(n, kStraightUp)) << i;
    }
    EXPECT_TRUE(IsFinite(n)) << i;
    EXPECT_NEAR(Length(n), 1, 1e-6f) << i;
  }
  EXPECT_EQ(atOrigin, 3);
  EXPECT_EQ(ExpectShading(), 3);
}

TEST_F(SurfaceBuild, NormalsFollowTheSourcesWhereverTheySit) {
  FireField.StartClock();
  for (int step = 0; step < 60; ++step) FireField.Step();
  const K3DVector together[8] = {{10, -20, 5}, {10, -20, 5}, {10, -20, 5}, {10, -20, 5},
                                 {10, -20, 5}, {10, -20, 5}, {10, -20, 5}, {10, -20, 5}};
  const K3DVector apart[8] = {{0, 0, 0},   {40, 0, 0}, {-40, 0, 0}, {0, 60, 0},
                              {0, -60, 0}, {0, 0, 30}, {0, 0, -30}, {5, 5, 5}};
  for (const K3DVector* sources : {together, apart}) {
    std::copy(sources, sources + 8, Surface().normalSources);
    Polygonise();
    ASSERT_GT(Surface().vertexCount, 100);
    ExpectShading();
  }
}

TEST(EdgeCrossing, DoubleGivesTheFloatsOfExtendedPrecisionForEveryHeatPair) {
  for (int upper = 1; upper < 19; ++upper) {
    const long double end = LatticeCoordinate(upper);
    for (int lower = -500; lower <= 500; ++lower) {
      for (int value = -500; value <= 500; ++value) {
        if ((lower > 50) == (value > 50)) continue;
        const float v = static_cast<float>(value), vPrev = static_cast<float>(lower);
        const float extended = static_cast<float>(
            end - (50.0L - v) * static_cast<long double>(h) /
                  (static_cast<long double>(vPrev) - v));
        ASSERT_EQ(EdgeCrossing(upper, vPrev, v), extended) << upper << " " << lower << " " << value;
      }
    }
  }
}

#if GTEST_HAS_DEATH_TEST  // how the program ends is watched from a child process
// Alternating hot and cold points cut nearly every lattice edge.
void FillCheckerboard() {
  for (int z = 0; z < 19; ++z) {
    for (int y = 0; y < 19; ++y) {
      for (int x = 0; x < 19; ++x) FireField.heat[y + 2][z][x] = ((x + y + z) & 1) ? 100 : 0;
    }
  }
}

#endif  // GTEST_HAS_DEATH_TEST

// Whole hot layers: every change of hotness between two layers is a flat sheet of 361
// vertices and 18 x 18 x 2 = 648 triangles.
void FillLayers(bool (*hot)(int y)) {
  for (int z = 0; z < 19; ++z) {
    for (int y = 0; y < 19; ++y) {
      for (int x = 0; x < 19; ++x) FireField.heat[y + 2][z][x] = hot(y) ? 100 : 0;
    }
  }
}

// Hot pairs of layers from y = 2 on: sheets at 2, 4, 6, ..., 16.
bool EightSheets(int y) { return y >= 2 && y < 18 && (y / 2) % 2 == 1; }
// The same up to y = 13, then hot to the top: sheets at 2, 4, ..., 14.
bool SevenSheets(int y) { return y >= 14 || EightSheets(y); }

TEST_F(SurfaceBuild, AFrameJustInsideThePoolsSucceeds) {
  FillLayers(SevenSheets);
  Polygonise();
  EXPECT_EQ(Surface().vertexCount, 7 * 361);
  EXPECT_EQ(Surface().triangleCount, 7 * 648);
  ExpectSameAsReference(PolygoniseCubeByCube());
}

#if GTEST_HAS_DEATH_TEST  // how the program ends is watched from a child process
using SurfaceBuildDeathTest = SurfaceBuild;

TEST_F(SurfaceBuildDeathTest, The3001stVertexEndsTheProgram) {
  FillCheckerboard();
  EXPECT_EXIT(Polygonise(), testing::ExitedWithCode(1),
              "^Korvo Umbra Nox Demo Error: Ran out of vertices\n$");
}

TEST_F(SurfaceBuildDeathTest, The5001stTriangleEndsTheProgram) {
  FillLayers(EightSheets);  // 2888 vertices, 5184 triangles
  EXPECT_EXIT(Polygonise(), testing::ExitedWithCode(1),
              "^Korvo Umbra Nox Demo Error: Ran out of triangles\n$");
}

#endif  // GTEST_HAS_DEATH_TEST

TEST_F(SurfaceBuild, AThousandFramesOfFireMatchCubeByCubePolygonisation) {
  FireField.StartClock();
  int mostVertices = 0, mostTriangles = 0, verticesOnTheSources = 0;
  for (int step = 0; step < 1000; ++step) {
    FireField.Step();
    Polygonise();
    mostVertices = std::max(mostVertices, Surface().vertexCount);
    mostTriangles = std::max(mostTriangles, Surface().triangleCount);
    ASSERT_EQ(fire.activeTriangles, Surface().triangleCount);
    const Reference reference = PolygoniseCubeByCube();
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsReference(reference)) << "step " << step;
    verticesOnTheSources += ExpectShading();
    if (HasFailure()) FAIL() << "step " << step;
    // No vertex is handed out that no triangle uses.
    std::vector<bool> used(Surface().vertexCount);
    for (int j = 0; j < Surface().triangleCount; ++j) {
      for (int k = 0; k < 3; ++k) used[VertexIndex(triangles[j]->GetVertex(k))] = true;
    }
    for (int i = 0; i < Surface().vertexCount; ++i)
      ASSERT_TRUE(used[i]) << "step " << step << " vertex " << i;
  }
  std::printf("largest frame over 1000 steps: %d vertices, %d triangles; %d vertices on the "
              "normal sources\n", mostVertices, mostTriangles, verticesOnTheSources);
  RecordProperty("mostVertices", mostVertices);
  RecordProperty("mostTriangles", mostTriangles);
  EXPECT_LT(mostVertices, kFireVertexLimit);
  EXPECT_LT(mostTriangles, kFireTriangleLimit);
  EXPECT_GT(mostTriangles, 0);
}

}  // namespace
