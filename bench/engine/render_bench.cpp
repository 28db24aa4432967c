// Frames per second of the engine on the show's kind of load: 5000 lit, blended triangles with
// corner colours (the fire at its largest) and a 256 x 256 overlay, with and without uploading
// the overlay again every frame (the credits typing on). Needs a display:
//   tests/support/xvfb-run build/bench/engine/engine_render_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/k3d.h"

namespace {

// Sizes the fire object and is also the largest benchmark argument, so no run activates more
// triangles than BuildFire sets up.
constexpr int32_t kFireTriangles = 5000;

// The engine and scene that all the benchmarks share. If setup fails, running stays false and the
// scene pointers stay null, so running must be checked before they are used.
struct Show {
  K3DInstance engine;
  K3DDevice* devices = nullptr;
  K3DScene* scene = nullptr;
  K3DObject* fire = nullptr;
  K3DObject* overlay = nullptr;
  K3DTexture* texture = nullptr;
  // Every byte is 180, alpha included, so the overlay is a translucent grey. As a member, the
  // buffer is still there when the destructor kills the engine.
  std::vector<uint8_t> image = std::vector<uint8_t>(256 * 256 * 4, 180);
  bool running = false;

  Show() {
    int32_t count = 0;
    if (!engine.EnumerateDevices(&devices, &count)) return;
    running = engine.Init(nullptr, devices, &devices->modes[0]) != 0;
    if (!running) return;
    scene = engine.NewScene(1, 2);
    scene->SetActiveCamera(scene->GetCamera(0));
    scene->GetCamera(0)->SetPosition({0, 0, 450});
    BuildFire();
    BuildOverlay();
  }

  ~Show() {
    if (running) engine.Kill();
  }

  // A sheet of small triangles filling much of the view, like the fire's surface.
  void BuildFire() {
    // Three vertices for each triangle, none shared between neighbours.
    fire = engine.NewObject(0, 1, kFireTriangles, kFireTriangles * 3);
    fire->Enable();
    K3DLight* light = fire->GetLight(0);
    light->Enable();
    light->SetType(0);
    light->SetAmbient({100, 100, 100, 255});
    for (int32_t i = 0; i < kFireTriangles; i++) {
      // 100 columns 3 apart and 50 rows 6 apart: triangle 250 is column 50 of row 2, at x = 0, y =
      // -138. The sides are 6 long, twice the column step, so neighbours overlap and blend over
      // each other.
      float x = -150.0f + 3.0f * (i % 100), y = -150.0f + 6.0f * (i / 100);
      const K3DVector corners[3] = {{x, y, std::sin(x * 0.05f) * 20}, {x + 6, y, 0}, {x, y + 6, 0}};
      K3DTriangle* triangle = fire->GetTriangle(i);
      for (int32_t c = 0; c < 3; c++) {
        K3DVertex* vertex = fire->GetVertex(i * 3 + c);
        vertex->SetPosition(corners[c]);
        vertex->SetNormal({0, 0, 1});
        vertex->Enable();
        triangle->SetVertex(c, vertex);
        triangle->SetColour(c, {255, static_cast<uint8_t>(i % 256), 0, 200});
      }
      triangle->Enable();
    }
    scene->AddObject(fire);
  }

  void BuildOverlay() {
    texture = engine.NewTexture();
    texture->SetImage({256, 256}, image.data(), 0);
    overlay = engine.NewObject(0, 0, 2, 4);
    overlay->Enable();
    // Between the fire sheet around z = 0 and the camera at z = 450.
    overlay->SetPosition({0, 0, 300});
    const K3DVector corners[4] = {{50, 50, 0}, {-50, 50, 0}, {50, -50, 0}, {-50, -50, 0}};
    for (int32_t v = 0; v < 4; v++) {
      overlay->GetVertex(v)->SetPosition(corners[v]);
      overlay->GetVertex(v)->Enable();
    }
    // Both triangles use corners 1 and 2, the diagonal of the square. Texture coordinates are in
    // texels, and each shared corner gets the same pair in both triangles, so the image runs
    // across without a seam.
    const int32_t uses[2][3] = {{0, 2, 1}, {1, 2, 3}};
    const K3DPoint uv[2][3] = {{{256, 0}, {256, 256}, {0, 0}}, {{0, 0}, {256, 256}, {0, 256}}};
    for (int32_t t = 0; t < 2; t++) {
      K3DTriangle* triangle = overlay->GetTriangle(t);
      for (int32_t c = 0; c < 3; c++) {
        triangle->SetVertex(c, overlay->GetVertex(uses[t][c]));
        triangle->SetTexCoord(c, uv[t][c]);
        triangle->SetColour(c, {255, 255, 255, 255});
      }
      triangle->SetTexture(texture);
      triangle->Enable();
    }
    scene->AddObject(overlay);
  }
};

Show& TheShow() {
  // Built on the first call and kept until exit, so setup is paid once and stays outside the timed
  // loops.
  static Show show;
  return show;
}

void RenderFrames(benchmark::State& state, bool retype) {
  Show& show = TheShow();
  if (!show.running) {
    state.SkipWithError(show.engine.GetErrorText());
    return;
  }
  show.fire->SetActiveTriangleCount(static_cast<int32_t>(state.range(0)));
  // Profiling brackets the loop, so the engine's own rates cover this run's frames.
  show.engine.StartProfiling();
  for (auto _ : state) {
    // Makes the next Render upload the overlay image again.
    if (retype) show.texture->Invalidate();
    if (!show.engine.Render(show.scene)) {
      state.SkipWithError(show.engine.GetErrorText());
      // SkipWithError does not leave the loop by itself.
      break;
    }
  }
  show.engine.StopProfiling();
  state.counters["fps"] = show.engine.GetFramesPerSecond();
  state.counters["triangles/s"] = show.engine.GetPolygonsPerSecond();
  state.counters["width"] = show.engine.width;
  state.counters["height"] = show.engine.height;
}

void BM_Render(benchmark::State& state) { RenderFrames(state, false); }
void BM_RenderRetypingOverlay(benchmark::State& state) { RenderFrames(state, true); }

// With 0 fire triangles the run shows the cost of a frame with the overlay alone, a base for the
// other two.
BENCHMARK(BM_Render)->Arg(0)->Arg(1000)->Arg(kFireTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRetypingOverlay)->Arg(kFireTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
