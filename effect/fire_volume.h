// The fire's heat field: a small 3D cellular automaton whose bottom layer is seeded with
// random heat inside a disc and whose every higher layer takes a blurred, cooled copy of the
// layer below, so heat climbs one layer per step. Deterministic: its random numbers come from
// a fixed linear congruential generator with a fixed seed.
//
// Axes: column along world x, row along world z, layer along world y (upwards).
#pragma once

#include <cstdint>

constexpr int32_t kFireLayers = 21;   // layer 0 is seeded; layers 2..20 are shown
constexpr int32_t kFireRows = 19;
constexpr int32_t kFireColumns = 19;
constexpr uint32_t kFireSeed = 123456;
constexpr int32_t kFireStepsPerSecond = 25;

struct FireVolume {
  // [layer][row][column]. Seeds are 0..127; cooling can take values slightly below 0. The
  // outer ring (row or column 0 or 18) of layers 1..20 is never written and stays 0.
  int32_t heat[kFireLayers][kFireRows][kFireColumns];
  int32_t seedMask[kFireRows][kFireColumns];  // [row][column]: 0xFF inside the disc, else 0
  int32_t lastStep;      // number of the last step interval simulated; -1 before the first
  uint32_t randomState;  // of the generator

  // All heat 0 and the seed mask built. Once, before the effect starts.
  void Reset();
  // Seeds the generator and forgets the last step, so the next AdvanceTo steps.
  void StartClock();
  // Steps once if a new 1/25-second interval began since the last call (never more: missed
  // intervals are not made up). seconds: effect time since the loop started.
  void AdvanceTo(float seconds);
  // Seeds layer 0, then lets every layer above take the cooled blur of the layer below.
  void Step();
  // The generator's next number, 0..32767.
  int32_t NextRandom();
};

// The effect's one fire.
extern FireVolume FireField;
