// Frame time: which effect time each picture shows and which stretch of sound goes with it.
// Picture n shows effect time n / fps and is followed by the sound of [n / fps, (n + 1) / fps),
// counted in whole sound frames with the remainder carried, so no sound frame is lost or doubled
// however rate and fps divide.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace capture {

struct Schedule {
  int32_t fps;
  int32_t rate;          // Hz
  int64_t soundFrames;   // the whole capture's sound: seconds x rate
  int64_t videoFrames;   // enough pictures to cover it: the last one starts before its end
};

inline Schedule MakeSchedule(double seconds, int32_t fps, int32_t rate) {
  const int64_t sound = std::llround(seconds * rate);
  return {fps, rate, sound, (sound * fps + rate - 1) / rate};
}

// Sound frames that come before picture n.
inline int64_t SoundFramesBefore(const Schedule& s, int64_t picture) {
  return std::min(picture * s.rate / s.fps, s.soundFrames);
}

// The sound frames that go with picture n: rate / fps of them, give or take one.
inline int64_t SoundFramesOf(const Schedule& s, int64_t picture) {
  return SoundFramesBefore(s, picture + 1) - SoundFramesBefore(s, picture);
}

// Effect time of picture n, in seconds.
inline double EffectTimeOf(const Schedule& s, int64_t picture) {
  return static_cast<double>(picture) / s.fps;
}

}  // namespace capture
