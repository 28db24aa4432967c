// Mixer throughput: for each module, KSS_Mix renders as many frames as openmpt123 renders for
// the whole song, and openmpt123 (a child process, its CPU time taken from the kernel's child
// accounting) renders the song to a file. Both report audio_s_per_cpu_s.
//
//   sound_mixer_bench [--benchmark_filter=...]
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/it_loader.h"
#include "sound/kss.h"
#include "sound/mixer.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFrameBytes = 4;

struct Song {
  std::string name, path;
  std::vector<uint8_t> image;
  int64_t referenceFrames = 0;  // openmpt123's song length
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string OpenmptCommand(const std::string& module, const std::string& output) {
  return "openmpt123 --batch -q --stdout --samplerate 44100 --channels 2 --no-float --filter 1"
         " --ramping 0 --stereo 100 --gain 0 --dither 0 --repeat 0 --ctl play.at_end=stop '" +
         module + "' >'" + output + "' 2>/dev/null </dev/null";
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string Scratch() { return "/tmp/sound_mixer_bench-" + std::to_string(getpid()) + ".raw"; }

void OursBenchmark(benchmark::State& state, const Song* song) {
  KSS_MixerPreInit(300, 1, 2048);
  KSS_MixerSetup(KSS_FORMAT_16BIT_STEREO, kRate, 32);
  KSSModule* module = KSS_LoadIT(song->image.data(), static_cast<int32_t>(song->image.size()), 0);
  if (module == nullptr) {
    state.SkipWithError("does not load");
    return;
  }
  std::vector<uint8_t> buffer(4096 * kFrameBytes);
  for (auto _ : state) {
    KSS_PlayModule(module);
    for (int64_t done = 0; done < song->referenceFrames; done += 4096) {
      const int64_t frames = std::min<int64_t>(4096, song->referenceFrames - done);
      KSS_Mix(static_cast<int32_t>(frames * kFrameBytes), buffer.data());
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  KSS_StopModule();
  KSS_MixerRelease();
  ReleaseModule(module);
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      double(song->referenceFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void OpenmptBenchmark(benchmark::State& state, const Song* song) {
  const std::string output = Scratch();
  for (auto _ : state) {
    const double before = ChildCpuSeconds();
    if (std::system(OpenmptCommand(song->path, output).c_str()) != 0) {
      state.SkipWithError("openmpt123 failed");
      break;
    }
    state.SetIterationTime(ChildCpuSeconds() - before);
  }
  std::remove(output.c_str());
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      double(song->referenceFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<Song> Songs() {
  std::vector<std::string> paths = {MUSIC};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ITCORPUS, error)) {
    if (entry.path().extension() == ".it") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin() + 1, paths.end());
  std::vector<Song> songs;
  const std::string output = Scratch();
  for (const std::string& path : paths) {
    Song song{std::filesystem::path(path).filename().string(), path, ReadFile(path), 0};
    if (song.image.empty() || std::system(OpenmptCommand(path, output).c_str()) != 0) continue;
    song.referenceFrames = static_cast<int64_t>(std::filesystem::file_size(output)) / kFrameBytes;
    if (song.referenceFrames > 0) songs.push_back(std::move(song));
  }
  std::remove(output.c_str());
  return songs;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "sound_mixer_bench: openmpt123 is not installed\n");
    return 1;
  }
  static const std::vector<Song> songs = Songs();
  for (const Song& song : songs) {
    benchmark::RegisterBenchmark(("kss/" + song.name).c_str(), OursBenchmark, &song)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("openmpt123/" + song.name).c_str(), OpenmptBenchmark, &song)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
