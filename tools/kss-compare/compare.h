// Comparing the sound system's renderings with openmpt123's (nearest sample, no ramping, no
// dither, full separation, no gain, one pass), both at 44100 Hz 16-bit stereo.
//
// Loudness is compared as 10 ms RMS envelopes by correlation (the players scale volume
// differently; correlation ignores the gain). Row starts are compared on a "metronome" copy of a
// module: one extra channel strikes a one-sample click on every row while every other channel
// is switched off, so each row start is the first frame of a click in both renderings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/itwriter/it_writer.h"

namespace ksscompare {

inline constexpr int32_t kRate = 44100;

struct Rendering {
  bool ok = false;
  std::vector<int16_t> frames;  // left, right interleaved
  int64_t frameCount() const { return static_cast<int64_t>(frames.size() / 2); }
};

Rendering RenderOurs(const std::vector<uint8_t>& image);
Rendering RenderOpenmpt(const std::vector<uint8_t>& image);
bool OpenmptAvailable();

// 10 ms RMS of the left channel, then of the right: one envelope per side, so that voices on
// different sides never beat against each other in it. Over the first `frames` frames (all of
// them when negative), so that two renderings of different lengths line up side by side.
std::vector<double> RmsEnvelope(const Rendering& rendering, int64_t frames = -1);
// Pearson correlation over the common length (1 for two identical shapes at any gain).
double Correlation(const std::vector<double>& a, const std::vector<double>& b);
// Frames where a click starts: non-zero after at least `gap` silent frames.
std::vector<int64_t> Onsets(const Rendering& rendering, int gap = 32);

struct Figures {
  std::string name;
  int64_t ourFrames = 0, referenceFrames = 0;
  double correlation = 0;
  int rowStarts = -1;       // -1: not measured
  int rowStartsDiffering = 0;
  int64_t largestRowStartOffset = 0;  // frames
};

// Length and envelope of a module image; row starts too when `module` is given.
Figures Compare(const std::string& name, const std::vector<uint8_t>& image,
                const itwriter::Module* module = nullptr);

// The metronome copy of a module (see above); false when every channel is in use.
bool MetronomeCopy(const itwriter::Module& module, itwriter::Module* copy);

// The module without the commands of the mixer's own (S00..S2F: filters and echo), which the
// reference player does not have.
itwriter::Module WithoutMixerCommands(const itwriter::Module& module);

// Modules from the IT writer that each lean on a group of commands.
struct ProbeModule {
  std::string name;
  itwriter::Module module;
};
std::vector<ProbeModule> ProbeModules();

// The show's music, composed from its song text; false when the text is not found.
bool ShowMusic(itwriter::Module* module);

}  // namespace ksscompare
