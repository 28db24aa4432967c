// kss-compare [MODULE.it ...]: prints, for the writer's probe modules, the show's music and
// every module named, our song length and openmpt123's in frames, the row starts that differ
// (writer modules only), and the correlation of the 10 ms RMS envelopes.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/kss-compare/compare.h"

namespace {

// Prints one table row for each module compared: the writer's probes first, then the composed
// music with and without the mixer's own commands, then the files named as arguments. Modules
// built in memory are passed along with their image so that row starts can be measured, while
// named files exist only as bytes and get no such figures.
void Print(const ksscompare::Figures& f) {
  std::printf("%-36s %9lld %9lld  %-5s", f.name.c_str(), static_cast<long long>(f.ourFrames),
              static_cast<long long>(f.referenceFrames),
              f.ourFrames == f.referenceFrames ? "equal" : "DIFF");
  if (f.rowStarts >= 0) {
    std::printf("  %4d rows, %3d differ (max %lld frames)", f.rowStarts, f.rowStartsDiffering,
                static_cast<long long>(f.largestRowStartOffset));
  } else {
    // The width matches the text of the other branch when its offset has three digits, which keeps
    // the last column aligned.
    std::printf("  %38s", "rows not measured");
  }
  std::printf("  r = %.4f\n", f.correlation);
}

}  // namespace

int main(int argc, char** argv) {
  if (!ksscompare::OpenmptAvailable()) {
    std::fprintf(stderr, "kss-compare: openmpt123 is not installed\n");
    return 1;
  }
  std::printf("%-36s %9s %9s  length  row starts%29s  envelope\n", "module", "ours", "openmpt", "");
  for (const ksscompare::ProbeModule& probe : ksscompare::ProbeModules()) {
    Print(ksscompare::Compare("writer:" + probe.name, itwriter::WriteModule(probe.module),
                              &probe.module));
  }
  itwriter::Module music;
  if (ksscompare::ShowMusic(&music)) {
    Print(ksscompare::Compare("DTCHIP02 (composed)", itwriter::WriteModule(music), &music));
    // This second row shows how much of the difference above comes from commands that only our
    // mixer carries out.
    const itwriter::Module plain = ksscompare::WithoutMixerCommands(music);
    Print(ksscompare::Compare("DTCHIP02 without S00..S2F", itwriter::WriteModule(plain), &plain));
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (image.empty()) {
      std::fprintf(stderr, "kss-compare: %s cannot be read\n", argv[i]);
      continue;
    }
    std::string name = argv[i];
    // Without a slash the search returns npos, and npos + 1 wraps to 0, so the whole name is kept.
    name = name.substr(name.find_last_of('/') + 1);
    Print(ksscompare::Compare(name, image));
  }
  return 0;
}
