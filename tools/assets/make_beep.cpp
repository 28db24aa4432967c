// Makes the teletype's beep: raw signed 8-bit mono samples for playback at 22050 Hz, a short
// sine tone whose start and end are shaped so that neither clicks.
//
// Usage: make_beep OUT.pcm
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "tools/tool-files/tool_files.h"

namespace {

constexpr int kRate = 22050;           // Hz the teletype plays the beep at
constexpr int kLength = 1925;          // samples: 87 ms
constexpr double kPitch = 1320.0;      // Hz: a bright, short terminal tone
constexpr double kPeak = 110.0;        // of 127: loud, with headroom for the rounding
constexpr int kAttack = kRate / 250;   // samples: 4 ms rise
constexpr int kRelease = kRate / 40;   // samples: 25 ms fall

// Raised-cosine ramps: the gain and its slope are zero at both ends, so the tone starts and
// stops without a step.
double Gain(int n) {
  if (n < kAttack) return 0.5 - 0.5 * std::cos(std::numbers::pi * n / kAttack);
  int fromEnd = kLength - 1 - n;
  if (fromEnd < kRelease) return 0.5 - 0.5 * std::cos(std::numbers::pi * fromEnd / kRelease);
  return 1.0;
}

int8_t Sample(int n) {
  double value = kPeak * Gain(n) * std::sin(2.0 * std::numbers::pi * kPitch * n / kRate);
  return static_cast<int8_t>(std::lround(value));
}

}  // namespace

int main(int argc, char** argv) {
  toolfiles::StartTool("make_beep", 1);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_beep OUT.pcm\n");
    return 2;
  }
  int8_t samples[kLength];
  for (int n = 0; n < kLength; n++) samples[n] = Sample(n);
  FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::fprintf(stderr, "make_beep: cannot write %s\n", argv[1]);
    return 1;
  }
  bool written = std::fwrite(samples, 1, kLength, file) == static_cast<size_t>(kLength);
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "make_beep: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
