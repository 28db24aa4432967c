// The generated marching-cubes case table: the generator's figures, sample rows, and the
// geometric properties every case must have.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "effect/case_table.h"

namespace {

using Triangle = std::array<int32_t, 3>;

// Flattens nothing away: the order of the triangles and the corner each starts from are kept, so
// comparisons with the result are strict about both. Only the first 3 * triangleCount edge numbers
// are read, and a count of 0 gives an empty list.
std::vector<Triangle> TrianglesOf(int caseNumber) {
  const CaseRecord& record = CaseTable[caseNumber];
  std::vector<Triangle> triangles;
  for (int t = 0; t < record.triangleCount; ++t) {
    triangles.push_back({record.edges[3 * t], record.edges[3 * t + 1], record.edges[3 * t + 2]});
  }
  return triangles;
}

// Builds the shared CaseTable once, before the first test of the suite, and the tests then only
// read it. The death tests below use tables of their own.
class CaseTableTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { BuildCaseTableFrom(BaseCases, BaseCaseCount, CaseTable, &report); }
  static CaseTableBuildReport report;
};
CaseTableBuildReport CaseTableTest::report;

// The figures must agree with each other: 122 + 99 + 20 and 59 + 86 + 96 both give 241, which with
// the 15 base cases makes 256.
TEST_F(CaseTableTest, ThreePassesFillTheTableWithTheKnownDerivations) {
  EXPECT_EQ(BaseCaseCount, 15);
  EXPECT_EQ(report.passes, 3);
  EXPECT_EQ(report.filledInPass[0], 122);
  EXPECT_EQ(report.filledInPass[1], 99);
  EXPECT_EQ(report.filledInPass[2], 20);
  EXPECT_EQ(report.byComplement, 59);
  EXPECT_EQ(report.byQuarterTurnX, 86);
  EXPECT_EQ(report.byQuarterTurnY, 96);
}

TEST_F(CaseTableTest, HoldsTheKnownTriangleCounts) {
  int histogram[5] = {};
  int total = 0;
  for (int c = 0; c < 256; ++c) {
    // These bounds must stop the test at once, because the count indexes the five-entry histogram
    // next.
    ASSERT_GE(CaseTable[c].triangleCount, 0);
    ASSERT_LE(CaseTable[c].triangleCount, 4);
    ++histogram[CaseTable[c].triangleCount];
    total += CaseTable[c].triangleCount;
  }
  // Follows from the histogram: 16 * 1 + 62 * 2 + 112 * 3 + 64 * 4 = 732.
  EXPECT_EQ(total, 732);
  EXPECT_EQ(histogram[0], 2);
  EXPECT_EQ(histogram[1], 16);
  EXPECT_EQ(histogram[2], 62);
  EXPECT_EQ(histogram[3], 112);
  EXPECT_EQ(histogram[4], 64);
  EXPECT_EQ(CaseTable[0].triangleCount, 0);
  EXPECT_EQ(CaseTable[255].triangleCount, 0);
}

TEST_F(CaseTableTest, MatchesTheCheckRows) {
  const struct {
    int caseNumber;
    std::vector<Triangle> triangles;
  } rows[] = {
      {2, {{2, 9, 1}}},
      {3, {{9, 8, 2}, {8, 0, 2}}},
      {4, {{3, 10, 2}}},
      {6, {{10, 9, 3}, {9, 1, 3}}},
      {7, {{10, 0, 3}, {10, 8, 0}, {10, 9, 8}}},
      {8, {{0, 11, 3}}},
      {15, {{9, 8, 11}, {9, 11, 10}}},
      {16, {{7, 8, 4}}},
      {23, {{10, 9, 4}, {3, 10, 0}, {10, 4, 0}, {0, 4, 7}}},
      {24, {{7, 8, 4}, {3, 0, 11}}},
      {32, {{5, 4, 9}}},
      {60, {{9, 0, 8}, {9, 2, 0}, {5, 7, 10}, {10, 7, 11}}},
      {64, {{10, 6, 5}}},
      {90, {{0, 8, 1}, {10, 3, 2}, {6, 7, 11}, {9, 4, 5}}},
      {105, {{4, 11, 6}, {4, 8, 11}, {9, 10, 1}, {1, 10, 3}}},
      {128, {{11, 7, 6}}},
      {150, {{4, 6, 11}, {4, 11, 8}, {9, 1, 10}, {1, 3, 10}}},
      {170, {{1, 7, 4}, {1, 0, 7}, {2, 5, 3}, {3, 5, 6}}},
      {204, {{5, 0, 7}, {5, 2, 0}}},
      {240, {{9, 11, 8}, {9, 10, 11}}},
      {253, {{2, 1, 9}}},
      {254, {{0, 8, 1}}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(TrianglesOf(row.caseNumber), row.triangles) << row.caseNumber;
  // 254 is case 1, (0, 1, 8), with its last two edges swapped; 16 is case 1 turned about x.
  const std::vector<Triangle> one = {{0, 1, 8}};
  EXPECT_EQ(TrianglesOf(1), one);
}

// Local corner coordinates (X, Y, Z) and the corners at both ends of each edge.
const int Corner[8][3] = {{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
                          {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
// The row is the edge number used in the case table. The two ends differ on one axis only: edge 0
// joins corners 0 and 3, which differ in X.
const int EdgeEnds[12][2] = {{0, 3}, {0, 1}, {1, 2}, {2, 3}, {4, 5}, {5, 6},
                             {6, 7}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

struct Point {
  double x, y, z;
};
Point Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Operand order matters: swapping the two flips the normal, and with it the result of the facing
// test.
Point Cross(Point a, Point b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point CornerPoint(int corner) {
  return {1.0 * Corner[corner][0], 1.0 * Corner[corner][1], 1.0 * Corner[corner][2]};
}
// Stands in for the real crossing point, since facing can be judged without any heat values. Edge
// 0 gives (0.5, 1, 1).
Point Midpoint(int edge) {
  const Point a = CornerPoint(EdgeEnds[edge][0]), b = CornerPoint(EdgeEnds[edge][1]);
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}
// Bit n of the case number is corner n, so case 165 (binary 10100101) has corners 0, 2, 5 and 7
// hot.
bool IsHot(int caseNumber, int corner) { return (caseNumber >> corner) & 1; }

// Each triangle crosses only cut edges, and faces the cold side: its normal points from the
// centre of the hot corners at the ends of its edges towards the triangle.
TEST_F(CaseTableTest, EveryTriangleCutsItsEdgesAndFacesTheColdSide) {
  for (int c = 0; c < 256; ++c) {
    for (const Triangle& triangle : TrianglesOf(c)) {
      const Point a = Midpoint(triangle[0]), b = Midpoint(triangle[1]), cc = Midpoint(triangle[2]);
      // Left unnormalised because only the sign of the dot product counts. For case 2, edges 2, 9,
      // 1 give (0.25, 0.25, -0.25); the way from hot corner 1 to the centroid is (1/6, 1/6, -1/6),
      // so the dot product is 0.125.
      const Point normal = Cross(Sub(b, a), Sub(cc, a));
      const Point centroid = {(a.x + b.x + cc.x) / 3, (a.y + b.y + cc.y) / 3,
                              (a.z + b.z + cc.z) / 3};
      // A hot corner shared by several edges of the triangle must weigh only once in the centre.
      bool seen[8] = {};
      Point hotCentre = {0, 0, 0};
      int hotCorners = 0;
      for (int edge : triangle) {
        ASSERT_GE(edge, 0);
        ASSERT_LT(edge, 12);
        const int first = EdgeEnds[edge][0], second = EdgeEnds[edge][1];
        // Exactly one end is hot after this, which lets the next line take the second end whenever
        // the first is cold.
        ASSERT_NE(IsHot(c, first), IsHot(c, second)) << "case " << c << " edge " << edge;
        const int hot = IsHot(c, first) ? first : second;
        if (seen[hot]) continue;
        seen[hot] = true;
        const Point p = CornerPoint(hot);
        hotCentre = {hotCentre.x + p.x, hotCentre.y + p.y, hotCentre.z + p.z};
        ++hotCorners;
      }
      // The divisor is at least 1, as the triangle's first edge has already added its hot end.
      hotCentre = {hotCentre.x / hotCorners, hotCentre.y / hotCorners, hotCentre.z / hotCorners};
      // Strictly greater than zero, so a triangle collapsed to a line, whose normal is zero, fails
      // too.
      EXPECT_GT(Dot(normal, Sub(centroid, hotCentre)), 0)
          << "case " << c << " triangle " << triangle[0] << " " << triangle[1] << " "
          << triangle[2];
    }
  }
}

TEST_F(CaseTableTest, SeparateHotCornersAreCappedOneByOne) {
  // Case 165: corners 0, 2, 5, 7, each capped by its own three edges; 90 is the same
  // reversed.
  const std::vector<Triangle> caps = {{0, 1, 8}, {10, 2, 3}, {6, 11, 7}, {9, 5, 4}};
  EXPECT_EQ(TrianglesOf(165), caps);
  std::vector<Triangle> reversed;
  // Keeping the first edge and swapping the other two reverses the winding.
  for (const Triangle& t : caps) reversed.push_back({t[0], t[2], t[1]});
  EXPECT_EQ(TrianglesOf(90), reversed);
}

#if GTEST_HAS_DEATH_TEST  // how the program ends is watched from a child process
// Global because an atexit handler takes no arguments.
CaseTableBuildReport failedReport;
void PrintFailedReport() {
  std::fprintf(stderr, "passes %d, filled %d then %d\n", failedReport.passes,
               failedReport.filledInPass[0], failedReport.filledInPass[1]);
}

// The one case filled in the first pass leaves nothing new to derive in the second, and a pass
// that fills nothing ends the program. The report is printed from atexit, so it follows the error
// message in the expected text.
TEST(CaseTableDeathTest, CaseZeroAloneStopsAtTheEndOfTheSecondPass) {
  static CaseRecord table[256];
  EXPECT_EXIT(
      {
        std::atexit(PrintFailedReport);
        BuildCaseTableFrom(BaseCases, 1, table, &failedReport);
      },
      testing::ExitedWithCode(1),
      "Korvo Umbra Nox Demo Error: Unable to fill cases lookup\npasses 2, filled 1 then 0");
}

TEST(CaseTableDeathTest, AnEdgeNumberOutsideTheCubeStopsTheTurn) {
  static CaseRecord table[256];
  // Case 1 with its middle edge changed from 1 to 12, the first number past the valid 0 to 11.
  const BaseCase broken[] = {{1, {1, {0, 12, 8}}}};
  EXPECT_EXIT(BuildCaseTableFrom(broken, 1, table, nullptr), testing::ExitedWithCode(1),
              "Korvo Umbra Nox Demo Error: !!\n");
}

#endif  // GTEST_HAS_DEATH_TEST

}  // namespace
