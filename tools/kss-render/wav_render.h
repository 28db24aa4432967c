// Rendering a module with the sound system's own loader, player and mixer, and writing the
// result as a WAV file: the core of kss-render, also used by the reference comparison and the
// benchmarks. Everything goes through the public interface (KSS_LoadIT, KSS_PlayModule, KSS_Mix)
// and the mixer's set-up, with no output driver.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "services/show_sound.h"

namespace kssrender {

// The show's own rate, format and voices unless told otherwise.
struct Options {
  int32_t rate = kShowSoundRate;     // Hz
  int32_t format = kShowSoundFormat;  // 0..3: bit 0 16-bit, bit 1 stereo
  int32_t voices = kMixingVoices;
  int32_t mixVolume = -1;   // 0..128; -1 keeps the module's own
  double seconds = 0;       // 0: until the song first restarts at its end, at most kLongestSong
  // Bytes of a looping buffer to mix through, as an output driver does (whole frames), so that
  // the feedback echo hears what was written one buffer earlier; 0 mixes into a plain buffer.
  int32_t ringBytes = 0;
};

inline constexpr double kLongestSong = 600;  // seconds

// Receives the rendered bytes in order, in the output format.
using Sink = std::function<void(const uint8_t* bytes, size_t count)>;
// Told the frames done so far now and then (for a progress line).
using Progress = std::function<void(int64_t frames)>;

struct Result {
  int64_t frames = 0;
  bool reachedEnd = false;  // stopped where the song restarts at its end marker
};

// Sets the mixer up, loads and plays the module and feeds every byte KSS_Mix produces to sink.
// Returns 0 with KSS_LastError set when the set-up or the load fails.
int Render(const std::vector<uint8_t>& image, const Options& options, const Sink& sink,
           Result* result, const Progress& progress = nullptr);

// The 44-byte RIFF/WAVE header for frames frames of PCM in the given format.
std::vector<uint8_t> WavHeader(int64_t frames, int32_t rate, int32_t format);

int32_t FrameBytes(int32_t format);

}  // namespace kssrender
