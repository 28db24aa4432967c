// The marching-cubes case table: for each of the 256 ways the eight corners of a cube can be
// hot or cold, up to four triangles whose corners lie on cube edges. It is generated at
// start-up from fifteen hand-made base cases by complement and two quarter turns.
//
// Corners (X, Y, Z local, 1 = the cube's upper grid index on that axis):
//   0 (0,1,1)  1 (0,0,1)  2 (1,0,1)  3 (1,1,1)  4 (0,1,0)  5 (0,0,0)  6 (1,0,0)  7 (1,1,0)
// Edges: 0 0-3, 1 0-1, 2 1-2, 3 2-3, 4 4-5, 5 5-6, 6 6-7, 7 4-7, 8 0-4, 9 1-5, 10 2-6, 11 3-7.
// Bit n of a case number is set when corner n is hot. Triangles are counter-clockwise seen
// from the cold side.
#pragma once

#include <cstdint>

constexpr int32_t kCaseCount = 256;
constexpr int32_t kCaseEdgeSlots = 12;  // four triangles of three edges
constexpr int32_t kCubeEdges = 12;

struct CaseRecord {
  int32_t triangleCount;                 // 0..4
  int32_t edges[kCaseEdgeSlots];        // triangle t: edges[3t], [3t+1], [3t+2]; 0..11
};

struct BaseCase {
  int32_t caseNumber;
  CaseRecord record;
};

// What a build did, for checking the generator against its known figures.
struct CaseTableBuildReport {
  int32_t passes;                      // passes run, the last one included
  int32_t filledInPass[kCaseCount];    // cases derived in each pass
  int32_t byComplement;                // cases derived by each of the three derivations
  int32_t byQuarterTurnX;
  int32_t byQuarterTurnY;
};

extern CaseRecord CaseTable[kCaseCount];  // filled once by BuildCaseTable, read-only after
// How often BuildCaseTable has filled CaseTable: what is derived from the table is derived
// again when this changes.
extern int32_t CaseTableBuilds;

extern const BaseCase BaseCases[];  // the fifteen base cases, case 0 first
extern const int32_t BaseCaseCount;

// Fills CaseTable from BaseCases. A pass that derives nothing ends the program with
// "Unable to fill cases lookup"; an edge outside 0..11 met while turning a case with "!!".
void BuildCaseTable();

// The same generator over any base data and any table; report may be null.
void BuildCaseTableFrom(const BaseCase* bases, int32_t baseCount, CaseRecord* table,
                        CaseTableBuildReport* report);
