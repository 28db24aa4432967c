// The fire's heat field: seeding, rising and cooling, and the step clock.
#include "effect/fire_volume.h"

#include <cmath>

FireVolume FireField;

// Cells within 10.8 of the centre column take seeds: 329 of the 361 cells.
static int32_t SeedMaskAt(int32_t row, int32_t column) {
  const int32_t dx = column - 9;
  const int32_t dz = row - 9;
  const float distance = std::sqrt(static_cast<float>(dx * dx + dz * dz));
  return distance <= 10.8f ? 0xFF : 0;
}

void FireVolume::Reset() {
  for (auto& layer : heat) {
    for (auto& row : layer) {
      for (int32_t& cell : row) cell = 0;
    }
  }
  for (int32_t row = 0; row < kFireRows; ++row) {
    for (int32_t column = 0; column < kFireColumns; ++column) {
      seedMask[row][column] = SeedMaskAt(row, column);
    }
  }
}

void FireVolume::StartClock() {
  randomState = kFireSeed;
  lastStep = -1;
}

void FireVolume::AdvanceTo(float seconds) {
  // The product is rounded to a float before truncating: 0.04 s must land in interval 1.
  const float intervals = seconds * static_cast<float>(kFireStepsPerSecond);
  const int32_t step = static_cast<int32_t>(intervals);
  if (step > lastStep) Step();
  lastStep = step;
}

int32_t FireVolume::NextRandom() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}

// Column by column, one draw per cell whether masked or not, so the sequence is fixed.
static void SeedBottomLayer(FireVolume& fire) {
  for (int32_t column = 0; column < kFireColumns; ++column) {
    for (int32_t row = 0; row < kFireRows; ++row) {
      fire.heat[0][row][column] = fire.NextRandom() & fire.seedMask[row][column] & 0x7F;
    }
  }
}

// The plus-shaped average of the layer below, less one on odd rows. The division truncates
// toward zero, as signed integer division does. Rows outside, columns inside: the result does
// not depend on the order and this one walks memory forwards.
static void RiseAndCool(const int32_t (&below)[kFireRows][kFireColumns],
                        int32_t (&layer)[kFireRows][kFireColumns]) {
  for (int32_t row = 1; row < kFireRows - 1; ++row) {
    const int32_t cooling = row & 1;
    for (int32_t column = 1; column < kFireColumns - 1; ++column) {
      const int32_t sum = below[row][column] + below[row][column - 1] +
                          below[row][column + 1] + below[row - 1][column] +
                          below[row + 1][column];
      layer[row][column] = sum / 5 - cooling;
    }
  }
}

void FireVolume::Step() {
  SeedBottomLayer(*this);
  // Top down, so that every layer reads the layer below as it was before this step, and
  // layer 1 reads the fresh seeds: heat climbs exactly one layer per step.
  for (int32_t layer = kFireLayers - 1; layer >= 1; --layer) {
    RiseAndCool(heat[layer - 1], heat[layer]);
  }
}
