// The capture's command line: where to write, how long, how many frames per second, the picture
// size and the sound format.
#pragma once

#include <cstdint>
#include <string>

#include "services/show_sound.h"

namespace capture {

struct Options {
  std::string outDir;
  double seconds = 0;       // 0: the music once through (at most kLongestCapture)
  int32_t fps = 60;         // frames per second, 1..kMostFps
  int32_t width = 0;        // 0: the first display mode's size (640 x 480 without a display)
  int32_t height = 0;
  int32_t rate = kShowSoundRate;      // Hz
  int32_t format = kShowSoundFormat;  // 0..3: bit 0 16-bit, bit 1 stereo
  int32_t bufferMs = kShowBufferMilliseconds;  // the show's output buffer, for its echo
  bool force = false;       // write into an OUTDIR that holds files already
  bool stretch = false;     // the whole picture, whatever its shape, instead of a 4:3 middle
  bool videoOnly = false;   // frames piped straight to ffmpeg: only emberbox.mp4 is written
  bool verbose = false;     // the JPEG decoder's narration on standard output, not in a file
};

inline constexpr double kLongestCapture = 600;  // seconds
inline constexpr int32_t kMostFps = 240;
inline constexpr int32_t kLargestSide = 4096;   // pixels

extern const char kUsage[];

enum class Parsed { kRun, kHelp, kError };

// Reads argv into *options. kError leaves a one-line reason in *error.
Parsed ParseOptions(int argc, char** argv, Options* options, std::string* error);

}  // namespace capture
