// The fire volume: seed disc, generator, the rise-and-cool rule and the step clock.
#include <gtest/gtest.h>

#include "effect/fire_volume.h"

namespace {

// Columns outside the disc, per row: the four corners lose 8 cells each.
bool OutsideDisc(int row, int column) {
  const int fromEdge = std::min(row, 18 - row);
  const int columnFromEdge = std::min(column, 18 - column);
  switch (fromEdge) {
    case 0: return columnFromEdge <= 3;
    case 1: return columnFromEdge <= 1;
    case 2:
    case 3: return columnFromEdge == 0;
    default: return false;
  }
}

FireVolume& FreshFire() {
  FireField.Reset();
  FireField.StartClock();
  return FireField;
}

TEST(FireVolume, SeedMaskIsTheDiscOf329Cells) {
  FireVolume& fire = FreshFire();
  int inside = 0;
  for (int row = 0; row < 19; ++row) {
    for (int column = 0; column < 19; ++column) {
      EXPECT_EQ(fire.seedMask[row][column], OutsideDisc(row, column) ? 0 : 0xFF)
          << "row " << row << " column " << column;
      inside += fire.seedMask[row][column] == 0xFF;
    }
  }
  EXPECT_EQ(inside, 329);
}

TEST(FireVolume, GeneratorRepeatsItsSequenceFromTheSeed) {
  FireVolume& fire = FreshFire();
  const int32_t expected[] = {9977, 22818, 10150, 16017, 7706, 20368, 21548, 8141, 828, 19946};
  for (int32_t value : expected) EXPECT_EQ(fire.NextRandom(), value);

  // A step draws column by column: row 9 of column 0 takes the tenth number; the corner cell
  // takes the first but lies outside the disc.
  FreshFire().Step();
  EXPECT_EQ(fire.heat[0][0][0], 0);
  EXPECT_EQ(fire.heat[0][9][0], 19946 & 0x7F);
  for (int i = 0; i < 20; ++i) fire.Step();
  EXPECT_EQ(fire.heat[0][0][0], 0);
}

TEST(FireVolume, EachLayerTakesTheCooledPlusOfTheLayerBelowAsItWas) {
  FireVolume& fire = FreshFire();
  // Layer 1 feeds layer 2 in the next step, before layer 1 itself is overwritten.
  for (int row = 8; row <= 10; ++row) {
    for (int column = 8; column <= 10; ++column) fire.heat[1][row][column] = 127;
  }
  fire.heat[1][4][4] = -7;  // truncation toward zero: -7 / 5 is -1, not -2
  fire.heat[1][14][14] = -3;  // -3 / 5 is 0
  fire.Step();
  struct Expect {
    int row, column, value;
  } cells[] = {
      {9, 9, 635 / 5 - 1}, {8, 9, 508 / 5}, {10, 10, 381 / 5}, {7, 9, 127 / 5 - 1},
      {4, 4, -1},          {4, 5, -1},      {3, 4, -2},        {14, 14, 0},
      {13, 14, -1},        {2, 2, 0},       {1, 2, -1},
  };
  for (const Expect& cell : cells) {
    EXPECT_EQ(fire.heat[2][cell.row][cell.column], cell.value)
        << "row " << cell.row << " column " << cell.column;
  }
  EXPECT_EQ(fire.heat[2][9][9], 126);
  EXPECT_EQ(fire.heat[2][8][9], 101);
}

TEST(FireVolume, AZeroLayerBelowGivesMinusOneOnOddRowsAndHeatClimbsOneLayerPerStep) {
  FireVolume& fire = FreshFire();
  fire.Step();
  for (int layer = 2; layer <= 20; ++layer) {
    for (int row = 1; row <= 17; ++row) {
      for (int column = 1; column <= 17; ++column) {
        ASSERT_EQ(fire.heat[layer][row][column], -(row & 1)) << layer << " " << row;
      }
    }
  }
  // The first visible layer gets seeds' heat in the second step, the top layer in the 20th.
  auto hottest = [&](int layer) {
    int32_t most = -1000;
    for (auto& row : fire.heat[layer]) {
      for (int32_t cell : row) most = std::max(most, cell);
    }
    return most;
  };
  EXPECT_GT(hottest(1), 0);
  EXPECT_LE(hottest(2), 0);
  fire.Step();
  EXPECT_GT(hottest(2), 0);
  for (int step = 3; step < 20; ++step) fire.Step();
  EXPECT_LE(hottest(20), 0);
  fire.Step();
  EXPECT_GT(hottest(20), 0);
}

TEST(FireVolume, TheOuterRingAboveTheSeedsStaysZero) {
  FireVolume& fire = FreshFire();
  for (int step = 0; step < 300; ++step) fire.Step();
  for (int layer = 1; layer <= 20; ++layer) {
    for (int i = 0; i < 19; ++i) {
      ASSERT_EQ(fire.heat[layer][0][i], 0);
      ASSERT_EQ(fire.heat[layer][18][i], 0);
      ASSERT_EQ(fire.heat[layer][i][0], 0);
      ASSERT_EQ(fire.heat[layer][i][18], 0);
    }
  }
}

// Steps are seen as generator draws: one step draws 361 numbers.
int StepsTaken(FireVolume& fire, float seconds) {
  const uint32_t before = fire.randomState;
  fire.AdvanceTo(seconds);
  if (fire.randomState == before) return 0;
  FireVolume replay = fire;
  replay.randomState = before;
  for (int i = 0; i < 361; ++i) replay.NextRandom();
  return replay.randomState == fire.randomState ? 1 : -1;
}

TEST(FireVolume, AdvanceToStepsOnceForEachNewIntervalAndNeverCatchesUp) {
  struct Frame {
    float seconds;
    int steps;
    int32_t lastStep;
  };
  const Frame smooth[] = {{0.0f, 1, 0}, {0.03f, 0, 0}, {0.04f, 1, 1}, {0.05f, 0, 1},
                          {0.08f, 1, 2}, {0.079f, 0, 1}};
  FireVolume& fire = FreshFire();
  EXPECT_EQ(fire.lastStep, -1);
  for (const Frame& frame : smooth) {
    EXPECT_EQ(StepsTaken(fire, frame.seconds), frame.steps) << frame.seconds;
    EXPECT_EQ(fire.lastStep, frame.lastStep) << frame.seconds;
  }

  FreshFire();
  EXPECT_EQ(StepsTaken(fire, 0.0f), 1);
  EXPECT_EQ(StepsTaken(fire, 1.0f), 1);  // 25 intervals passed, still one step
  EXPECT_EQ(fire.lastStep, 25);
}

}  // namespace
