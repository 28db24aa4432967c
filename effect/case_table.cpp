// The marching-cubes case table and its generator. The first derivation that reaches a case
// wins, so the visiting order below decides the table and must not change.
#include "effect/case_table.h"

#include "services/exit.h"

CaseRecord CaseTable[kCaseCount];
int32_t CaseTableBuilds = 0;

const BaseCase BaseCases[] = {
    {0, {0, {}}},
    {1, {1, {0, 1, 8}}},
    {5, {2, {0, 1, 8, 10, 2, 3}}},
    {9, {2, {3, 1, 11, 1, 8, 11}}},
    {65, {2, {0, 1, 8, 5, 10, 6}}},
    {73, {3, {1, 11, 3, 1, 8, 11, 5, 10, 6}}},
    {74, {3, {5, 10, 6, 3, 0, 11, 9, 1, 2}}},
    {152, {3, {4, 0, 8, 4, 3, 0, 4, 6, 3}}},
    {153, {2, {4, 3, 1, 4, 6, 3}}},
    {154, {4, {9, 1, 2, 4, 0, 8, 4, 3, 0, 4, 6, 3}}},
    {165, {4, {0, 1, 8, 10, 2, 3, 6, 11, 7, 9, 5, 4}}},
    {177, {4, {9, 5, 1, 5, 0, 1, 5, 6, 0, 6, 11, 0}}},
    {184, {4, {9, 0, 8, 9, 6, 0, 9, 5, 6, 6, 3, 0}}},
    {195, {4, {9, 8, 0, 9, 0, 2, 5, 10, 7, 10, 11, 7}}},
    {209, {4, {4, 0, 1, 5, 10, 4, 4, 10, 0, 10, 11, 0}}},
};
const int32_t BaseCaseCount = sizeof BaseCases / sizeof BaseCases[0];

// A quarter turn: where each corner goes, and where each edge goes with it.
struct QuarterTurn {
  int32_t corner[8];
  int32_t edge[kCubeEdges];
};

// About the x axis, then about the y axis.
static const QuarterTurn TurnX = {{4, 0, 3, 7, 5, 1, 2, 6},
                                  {7, 8, 0, 11, 9, 2, 10, 5, 4, 1, 3, 6}};
static const QuarterTurn TurnY = {{4, 5, 1, 0, 7, 6, 2, 3},
                                  {8, 4, 9, 1, 6, 10, 3, 11, 7, 5, 2, 0}};

static int32_t TurnedCase(const QuarterTurn& turn, int32_t caseNumber) {
  int32_t turned = 0;
  for (int32_t corner = 0; corner < 8; ++corner) {
    if (caseNumber & (1 << corner)) turned |= 1 << turn.corner[corner];
  }
  return turned;
}

// Hot and cold swap sides, so each triangle swaps its last two corners to face the other way.
static void DeriveComplement(const CaseRecord& from, CaseRecord* to) {
  to->triangleCount = from.triangleCount;
  for (int32_t t = 0; t < from.triangleCount; ++t) {
    to->edges[3 * t] = from.edges[3 * t];
    to->edges[3 * t + 1] = from.edges[3 * t + 2];
    to->edges[3 * t + 2] = from.edges[3 * t + 1];
  }
}

// A rotation keeps the winding; only the edge numbers move. Only the used slots are read,
// and a number that names no edge is a fault in the base data.
static void DeriveTurned(const QuarterTurn& turn, const CaseRecord& from, CaseRecord* to) {
  to->triangleCount = from.triangleCount;
  for (int32_t slot = 0; slot < 3 * from.triangleCount; ++slot) {
    const int32_t edge = from.edges[slot];
    if (edge < 0 || edge >= kCubeEdges) ExitApplication("!!");
    to->edges[slot] = turn.edge[edge];
  }
}

enum Derivation { kByComplement, kByTurnX, kByTurnY };

struct CaseTableBuild {
  CaseRecord* table;
  bool filled[kCaseCount];
  int32_t filledCount;
  CaseTableBuildReport* report;
};

static void FillIfEmpty(CaseTableBuild& build, int32_t from, int32_t to, Derivation how) {
  if (build.filled[to]) return;
  const CaseRecord& source = build.table[from];
  CaseRecord* target = &build.table[to];
  *target = CaseRecord{};
  switch (how) {
    case kByComplement: DeriveComplement(source, target); break;
    case kByTurnX: DeriveTurned(TurnX, source, target); break;
    case kByTurnY: DeriveTurned(TurnY, source, target); break;
  }
  build.filled[to] = true;
  ++build.filledCount;
  if (!build.report) return;
  switch (how) {
    case kByComplement: ++build.report->byComplement; break;
    case kByTurnX: ++build.report->byQuarterTurnX; break;
    case kByTurnY: ++build.report->byQuarterTurnY; break;
  }
}

// A case filled earlier in the same pass takes part as soon as it is visited.
static void RunPass(CaseTableBuild& build) {
  for (int32_t i = 0; i < kCaseCount; ++i) {
    if (!build.filled[i]) continue;
    FillIfEmpty(build, i, (kCaseCount - 1) - i, kByComplement);
    FillIfEmpty(build, i, TurnedCase(TurnX, i), kByTurnX);
    FillIfEmpty(build, i, TurnedCase(TurnY, i), kByTurnY);
  }
}

void BuildCaseTableFrom(const BaseCase* bases, int32_t baseCount, CaseRecord* table,
                        CaseTableBuildReport* report) {
  CaseTableBuild build = {table, {}, 0, report};
  if (report) *report = CaseTableBuildReport{};
  for (int32_t b = 0; b < baseCount; ++b) {
    table[bases[b].caseNumber] = bases[b].record;
    if (!build.filled[bases[b].caseNumber]) ++build.filledCount;
    build.filled[bases[b].caseNumber] = true;
  }
  while (build.filledCount < kCaseCount) {
    const int32_t before = build.filledCount;
    RunPass(build);
    if (report) report->filledInPass[report->passes++] = build.filledCount - before;
    if (build.filledCount == before) ExitApplication("Unable to fill cases lookup");
  }
}

void BuildCaseTable() {
  BuildCaseTableFrom(BaseCases, BaseCaseCount, CaseTable, nullptr);
  ++CaseTableBuilds;
}
