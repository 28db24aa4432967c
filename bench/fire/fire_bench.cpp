// One frame's main-thread fire work on a fire in its steady state: the step that a new
// 1/25-second interval brings, then the surface build with normals and colours. The parts
// are measured on their own as well, to show where the time goes, and the surface build once
// more over volumes that change from frame to frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/case_table.h"
#include "effect/fire_pools.h"
#include "effect/fire_volume.h"
#include "effect/polygonise.h"

namespace {

// The scene the surface build expects, as scene construction makes it.
struct FireScene {
  FirePools pools;
  FireSurface& surface = pools.surface;
  int64_t framesOfLap = 0;  // frames since the clock (re)started; a float sum of 0.04 s drifts
  int64_t missedSteps = 0;  // frames that did not step; 0 unless the clock goes wrong

  FireScene() {
    BuildCaseTable();
    FireField.Reset();
    FireField.StartClock();
    // Heat needs 20 steps to reach the top; well past that the flames are in steady state.
    for (int frame = 0; frame < 200; ++frame) NextFrame();
  }

  // One interval later, so that AdvanceTo steps. The time is the middle of the frame's
  // interval, which a float holds closely enough for 2^22 intervals; the clock then starts
  // again, the fire carrying on from where it is.
  void NextFrame() {
    constexpr int64_t kFramesPerLap = int64_t{1} << 22;
    if (framesOfLap == kFramesPerLap) {
      framesOfLap = 0;
      FireField.lastStep = -1;
    }
    const float seconds = (static_cast<float>(framesOfLap) + 0.5f) / kFireStepsPerSecond;
    const int32_t before = FireField.lastStep;
    FireField.AdvanceTo(seconds);
    if (FireField.lastStep == before) ++missedSteps;
    ++framesOfLap;
  }
};

FireScene& Scene() {
  static FireScene scene;
  return scene;
}

void Polygonise(FireScene& scene) { BuildFireSurface(scene.surface, FireField, CaseTable); }

void FrameWithStep(benchmark::State& state) {
  FireScene& scene = Scene();
  for (auto _ : state) {
    scene.NextFrame();
    Polygonise(scene);
    benchmark::DoNotOptimize(scene.surface.triangleCount);
  }
  state.counters["vertices"] = scene.surface.vertexCount;
  state.counters["triangles"] = scene.surface.triangleCount;
  state.counters["missed steps"] = static_cast<double>(scene.missedSteps);
}

void StepOnly(benchmark::State& state) {
  FireScene& scene = Scene();
  for (auto _ : state) {
    scene.NextFrame();
    benchmark::DoNotOptimize(FireField.heat[20][9][9]);
  }
  state.counters["missed steps"] = static_cast<double>(scene.missedSteps);
}

void SurfaceOnly(benchmark::State& state) {
  FireScene& scene = Scene();
  for (auto _ : state) {
    Polygonise(scene);
    benchmark::DoNotOptimize(scene.surface.triangleCount);
  }
}

// Volumes of the steady fire some steps apart, recorded once: fed in turn, each frame builds
// a different surface, so branch prediction cannot learn one volume as it does when the same
// volume is built again and again.
constexpr int32_t RECORDED_VOLUMES = 16;
constexpr int32_t STEPS_BETWEEN_VOLUMES = 7;

const std::vector<FireVolume>& RecordedVolumes() {
  static const std::vector<FireVolume> volumes = [] {
    FireScene& scene = Scene();
    std::vector<FireVolume> recorded;
    for (int32_t v = 0; v < RECORDED_VOLUMES; ++v) {
      for (int32_t step = 0; step < STEPS_BETWEEN_VOLUMES; ++step) scene.NextFrame();
      recorded.push_back(FireField);
    }
    return recorded;
  }();
  return volumes;
}

void LoadVolume(int64_t frame) {
  const FireVolume& volume = RecordedVolumes()[static_cast<size_t>(frame % RECORDED_VOLUMES)];
  std::memcpy(FireField.heat, volume.heat, sizeof FireField.heat);
}

void SurfaceOfVariedVolumes(benchmark::State& state) {
  RecordedVolumes();
  FireScene& scene = Scene();
  int64_t frame = 0;
  for (auto _ : state) {
    LoadVolume(frame++);
    Polygonise(scene);
    benchmark::DoNotOptimize(scene.surface.triangleCount);
  }
  state.counters["frames"] = static_cast<double>(frame);
}

// What loading a recorded volume costs in the case above.
void VolumeLoadOnly(benchmark::State& state) {
  RecordedVolumes();
  int64_t frame = 0;
  for (auto _ : state) {
    LoadVolume(frame++);
    benchmark::DoNotOptimize(FireField.heat[20][9][9]);
  }
}

BENCHMARK(FrameWithStep)
    ->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(StepOnly)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(SurfaceOnly)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(SurfaceOfVariedVolumes)
    ->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(VolumeLoadOnly)
    ->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
