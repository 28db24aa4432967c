// The surface build against the slice sweep it replaced (kept in sweep_reference.cpp), frame
// by frame, each into pools of its own: the same vertices in the same order with the same
// positions and normals, the same triangles with the same corners and colours, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "effect/case_table.h"
#include "effect/fire_pools.h"
#include "effect/fire_volume.h"
#include "effect/polygonise.h"
#include "sweep_reference.h"

namespace {


// What one build handed out, as its record says.
void BuildShowFire(FireSurface& surface) { BuildFireSurface(surface, FireField, CaseTable); }

bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// Returns false (after a failure naming what differs) when the pools differ.
bool ExpectSamePools(const FirePools& built, const FirePools& reference) {
  EXPECT_EQ(built.surface.vertexCount, reference.surface.vertexCount);
  EXPECT_EQ(built.surface.triangleCount, reference.surface.triangleCount);
  EXPECT_EQ(built.fire.activeTriangles, reference.fire.activeTriangles);
  if (testing::Test::HasFailure()) return false;
  for (int i = 0; i < built.surface.vertexCount; ++i) {
    const K3DVertex& a = *built.vertices[i];
    const K3DVertex& b = *reference.vertices[i];
    if (!SameBits(&a.position, &b.position, sizeof a.position) ||
        !SameBits(&a.normal, &b.normal, sizeof a.normal)) {
      ADD_FAILURE() << "vertex " << i << ": (" << a.position.x << ", " << a.position.y << ", "
                    << a.position.z << ") normal (" << a.normal.x << ", " << a.normal.y << ", "
                    << a.normal.z << "), reference (" << b.position.x << ", " << b.position.y
                    << ", " << b.position.z << ") normal (" << b.normal.x << ", " << b.normal.y
                    << ", " << b.normal.z << ")";
      return false;
    }
  }
  for (int j = 0; j < built.surface.triangleCount; ++j) {
    const K3DTriangle& a = *built.triangles[j];
    const K3DTriangle& b = *reference.triangles[j];
    for (int k = 0; k < 3; ++k) {
      if (built.Index(a.vertices[k]) != reference.Index(b.vertices[k]) ||
          !SameBits(&a.colours[k], &b.colours[k], sizeof a.colours[k]) ||
          a.hasColours != b.hasColours) {
        ADD_FAILURE() << "triangle " << j << " corner " << k << ": vertex "
                      << built.Index(a.vertices[k]) << ", reference "
                      << reference.Index(b.vertices[k]);
        return false;
      }
    }
  }
  return true;
}

class SurfaceIdentity : public testing::Test {
 protected:
  std::unique_ptr<FirePools> built = std::make_unique<FirePools>();
  std::unique_ptr<FirePools> reference = std::make_unique<FirePools>();

  void SetUp() override {
    BuildCaseTable();
    FireField.Reset();
    FireField.StartClock();
  }

  bool BothAgree() {
    BuildShowFire(built->surface);
    firereference::SweepPolygoniseFire(reference->surface);
    return ExpectSamePools(*built, *reference);
  }
};

// 5000 steps of the show's fire from a cold start, the sources at the origin as in the show,
// then 200 more with the sources apart.
TEST_F(SurfaceIdentity, FiveThousandStepsOfFireGiveTheSamePoolsBitForBit) {
  for (int step = 0; step < 5200; ++step) {
    if (step == 5000) {
      const K3DVector apart[kNormalSourceCount] = {{0, 0, 0},   {40, 0, 0}, {-40, 0, 0},
                                                    {0, 60, 0},  {0, -60, 0}, {0, 0, 30},
                                                    {0, 0, -30}, {5, 5, 5}};
      std::copy(apart, apart + kNormalSourceCount, built->surface.normalSources);
      std::copy(apart, apart + kNormalSourceCount, reference->surface.normalSources);
    }
    FireField.Step();
    ASSERT_TRUE(BothAgree()) << "step " << step;
  }
  EXPECT_GT(built->surface.triangleCount, 1000);
}

// A crossing exactly on the sources: both point it straight up.
TEST_F(SurfaceIdentity, AVertexOnTheSourcesPointsUpInBoth) {
  FireField.heat[9 + 2][9][8] = 100;
  FireField.heat[9 + 2][9][9] = 50;
  ASSERT_TRUE(BothAgree());
  int onTheSources = 0;
  for (int i = 0; i < built->surface.vertexCount; ++i) {
    const K3DVertex& vertex = *built->vertices[i];
    if (vertex.position.x == 0 && vertex.position.y == 0 && vertex.position.z == 0) {
      ++onTheSources;
      EXPECT_EQ(vertex.normal.x, 0.0f);
      EXPECT_EQ(vertex.normal.y, 1.0f);
      EXPECT_EQ(vertex.normal.z, 0.0f);
    }
  }
  EXPECT_EQ(onTheSources, 1);
}

}  // namespace
