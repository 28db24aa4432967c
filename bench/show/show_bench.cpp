// The teletype's full re-type of the complete credits, without a window: clear, then every
// character with its beep on a playing module's voices. The show does this in every frame that
// adds a character (the fire's share of a frame is measured in bench/fire).
#include <benchmark/benchmark.h>

#include <cstring>

#include "effect/teletype.h"
#include "effect/timeline.h"
#include "services/file_store.h"
#include "sound/api.h"
#include "sound/kss.h"

namespace {

// The mixer set up as KSS_Init leaves it, without an output driver, and the show's module
// started, so that every beep takes a voice as it does in the show.
void StartMusicWithoutDriver() {
  KSS_MixerPreInit(300, 1, 2048);
  KSS_MixerSetup(KSS_FORMAT_16BIT_STEREO, 44100, 32);
  const uint8_t* file = OpenFile("Files\\DTCHIP02.IT");
  KSSModule* module = KSS_LoadIT(file, GetFileSize("Files\\DTCHIP02.IT"), 0);
  KSS_PlayModule(module);
}

void BM_TeletypeRetypeOfTheFullCredits(benchmark::State& state) {
  StartMusicWithoutDriver();
  CreditsText credits;
  AssembleCredits(credits, 100.0f);  // everything typed
  TeletypeScreen screen;
  screen.Print(nullptr, 0.0f);  // initialised outside the measurement
  for (auto _ : state) {
    screen.Print(nullptr, 0.1f);
    benchmark::DoNotOptimize(screen.Print(credits.current, 0.1f));
  }
  state.counters["characters"] = static_cast<double>(std::strlen(credits.current));
}
BENCHMARK(BM_TeletypeRetypeOfTheFullCredits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
