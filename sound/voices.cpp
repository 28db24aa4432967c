// Bottom layer: one voice. Choosing and freeing it, stepping its envelopes, its per-tick
// parameter update (automatic vibrato, step, fading, volume, pan, gains, silent ticks), and
// mixing it into the chunk with the loop and ping-pong rules. No interpolation: each frame
// takes the sample at the position's integer part.
#include "sound/voices.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sound/it_format.h"

namespace kss {
namespace {

constexpr int32_t kKeyOff = 1;
constexpr int32_t kFading = 2;
constexpr int32_t kNotRunning = 256;  // an envelope value that was never stepped

constexpr int64_t IndexOf(int32_t sample) { return int64_t{sample} << 32; }
constexpr int64_t LastPositionIn(int32_t sample) { return IndexOf(sample) | 0xFFFFFFFFll; }

void UpdateAutomaticVibrato(const MixerState* state, KSSVoice* v) {
  v->vibratoPosition = (v->vibratoPosition + v->vibratoSpeed) & 255;
  v->vibratoSweep += v->vibratoRate;
  while (v->vibratoSweep >= 256) {
    v->vibratoSweep -= 256;
    ++v->vibratoCurrentDepth;
  }
  v->vibratoCurrentDepth = std::min(v->vibratoCurrentDepth, v->vibratoDepth);
  // The sample header's type byte names one of four waveforms; others fall back to the sine.
  const int32_t type = (v->vibratoType >= 0 && v->vibratoType < 4) ? v->vibratoType : 0;
  const int32_t swing = state->tables->waveform[type][v->vibratoPosition & 255];
  v->pitchModifier += ((swing * v->vibratoCurrentDepth) >> 15) + 128;
  v->pitchModifier = std::clamp(v->pitchModifier, 0, 256);
}

void UpdateStep(const MixerState* state, KSSVoice* v) {
  const int32_t envelope = v->pitchEnvelope.value;
  const int32_t column = std::clamp(envelope == kNotRunning ? 32 : envelope + 32, 0, 64);
  const int64_t ratio = state->tables->pitch[v->pitchModifier][column];
  int64_t f = v->frequency + ((ratio * v->frequency) >> 13) + v->frequencyModifier;
  f = std::max<int64_t>(f, 0);  // no negative step: the position never runs below the data
  v->step = ((f / state->rate) << 32) + (f % state->rate) * state->rateReciprocal;
}

// Returns 0 when the fade has ended the voice.
bool UpdateFade(KSSVoice* v) {
  if (v->releaseFlags & kKeyOff) v->releaseFlags |= kFading;
  const KSSVoiceEnvelope& envelope = v->volumeEnvelope;
  if (!(envelope.flags & 1) && envelope.position > envelope.lastTick) v->releaseFlags |= kFading;
  if (!(v->releaseFlags & kFading)) return true;
  // A negative fade-out from a damaged header must not raise the level past full.
  v->fadeLevel = std::min(v->fadeLevel - v->fadeOut, 1024);
  if (v->fadeLevel > 0) return true;
  FreeVoice(v);
  return false;
}

void UpdateVolume(const KSSModule* module, KSSVoice* v) {
  const int32_t envelope = v->volumeEnvelope.value == kNotRunning ? 64 : v->volumeEnvelope.value;
  // 64-bit: extreme instrument, sample and modifier values must saturate, not wrap.
  int64_t x =
      int64_t{envelope} * (v->noteVolume + v->volumeModifier) * v->baseVolume * v->fadeLevel;
  if (v->channel != nullptr) x = (x >> 6) * v->channel->volume;
  x >>= 7;
  v->finalVolume =
      static_cast<int32_t>(std::clamp<int64_t>((x * module->globalVolume) >> 22, 0, 255));
}

void UpdatePanAndGains(const MixerState* state, KSSVoice* v) {
  const int32_t envelope = v->panEnvelope.value == kNotRunning ? 0 : v->panEnvelope.value;
  v->finalPan =
      std::clamp(envelope + (envelope >> 1) + v->panOffset + v->pan + v->panModifier, 0, 64);
  if (state->channels == 1) {
    v->leftGain = v->rightGain = v->finalVolume;
    return;
  }
  v->rightGain = static_cast<int32_t>(v->finalVolume * std::sqrt(double(v->finalPan))) >> 3;
  v->leftGain = static_cast<int32_t>(v->finalVolume * std::sqrt(double(64 - v->finalPan))) >> 3;
}

void CountSilentTicks(const MixerState* state, KSSVoice* v) {
  if (v->finalVolume != 0) {
    v->silentTicks = 0;
  } else if (++v->silentTicks >= state->silentTickLimit) {
    FreeVoice(v);
  }
}

// ---------------------------------------------------------------------------------------------
// Inner loops. Most of the CPU time is spent here: eight frames per iteration, entering the
// unrolled body part-way when the count is not a multiple of eight. The output is addressed
// from one running index with a fixed offset per frame of the body, so a frame costs its
// loads, its adds into the chunk and the position step, and nothing for moving the pointer.

template <bool kStereo, bool kSixteen, bool kBackward>
int64_t MixRun(const uint8_t* data, int64_t position, int64_t step, int32_t* out, int32_t count,
               const int32_t* left, const int32_t* right) {
  constexpr int32_t kWidth = kStereo ? 2 : 1;  // values per frame
  const int32_t entry = count % 8;
  // Frames of the first round that the entry skips come before out; none of them is written.
  int64_t at = -int64_t{kWidth} * ((8 - entry) % 8);
  auto frame = [&](int32_t k) {
    const int64_t index = position >> 32;
    const int64_t first = at + k * kWidth;  // the frame's first value in out
    if constexpr (kSixteen) {
      const uint8_t lo = data[2 * index], hi = data[2 * index + 1];
      out[first] += left[hi] + left[256 + lo];
      if constexpr (kStereo) out[first + 1] += right[hi] + right[256 + lo];
    } else {
      const uint8_t b = data[index];
      out[first] += left[b];
      if constexpr (kStereo) out[first + 1] += right[b];
    }
    if constexpr (kBackward) {
      position -= step;
    } else {
      position += step;
    }
  };
  int32_t rounds = (count + 7) / 8;
  switch (entry) {
    case 0: do { frame(0); [[fallthrough]];
    case 7: frame(1); [[fallthrough]];
    case 6: frame(2); [[fallthrough]];
    case 5: frame(3); [[fallthrough]];
    case 4: frame(4); [[fallthrough]];
    case 3: frame(5); [[fallthrough]];
    case 2: frame(6); [[fallthrough]];
    case 1: frame(7);
            at += 8 * kWidth;
            } while (--rounds > 0);
  }
  return position;
}

template <bool kBackward>
int64_t MixRunOf(const MixerState* state, const KSSVoice* v, int32_t* out, int32_t count) {
  const uint8_t* data = static_cast<const uint8_t*>(v->sampleData);
  const auto& volume = state->tables->volume;
  const bool sixteen = (v->sampleFlags & kSampleFlag16Bit) != 0;
  if (state->channels == 2) {
    const int32_t* left = volume[v->leftGain];
    const int32_t* right = volume[v->rightGain];
    return sixteen ? MixRun<true, true, kBackward>(data, v->position, v->step, out, count,
                                                   left, right)
                   : MixRun<true, false, kBackward>(data, v->position, v->step, out, count,
                                                    left, right);
  }
  const int32_t* gain = volume[v->finalVolume];
  return sixteen ? MixRun<false, true, kBackward>(data, v->position, v->step, out, count,
                                                  gain, gain)
                 : MixRun<false, false, kBackward>(data, v->position, v->step, out, count,
                                                   gain, gain);
}

// Mixes count frames from the voice's position in its direction and moves the position on.
// Returns where the next frame goes.
int32_t* MixFrames(const MixerState* state, KSSVoice* v, int32_t* out, int32_t count) {
  const bool backward = v->direction == 1;
  if (v->finalVolume == 0) {
    v->position += (backward ? -v->step : v->step) * count;  // silent voices only advance
  } else {
    v->position = backward ? MixRunOf<true>(state, v, out, count)
                           : MixRunOf<false>(state, v, out, count);
  }
  return out + static_cast<size_t>(count) * state->channels;
}

// Frames that can be taken before the position passes `limit` (moving up) or falls below it
// (moving down). A zero step never gets anywhere, so everything fits.
int64_t FramesUntil(int64_t distance, int64_t step) {
  if (step <= 0) return std::numeric_limits<int64_t>::max();
  return distance / step;
}

struct Loop {
  int32_t start, end;  // samples, end exclusive
  bool pingPong;
};

// The loop in force, or none (end 0). A loop that does not lie inside the data is none, so
// nothing is read beyond the sample.
Loop LoopOf(const KSSVoice* v) {
  Loop loop{0, 0, false};
  if (!(v->releaseFlags & kKeyOff) && (v->sampleFlags & kSampleFlagSustainLoop)) {
    loop = {v->sustainStart, v->sustainEnd, (v->sampleFlags & kSampleFlagPingPongSustain) != 0};
  } else if (v->sampleFlags & kSampleFlagLoop) {
    loop = {v->loopStart, v->loopEnd, (v->sampleFlags & kSampleFlagPingPongLoop) != 0};
  }
  loop.end = std::min(loop.end, v->sampleLength);
  if (loop.start < 0 || loop.start >= loop.end) loop = {0, 0, false};
  return loop;
}

void MixWithoutLoop(const MixerState* state, KSSVoice* v, int32_t* out, int32_t count) {
  v->direction = 0;
  const int64_t frames = FramesUntil(LastPositionIn(v->sampleLength - 1) - v->position, v->step);
  if (frames >= count) {
    MixFrames(state, v, out, count);
    return;
  }
  if (frames > 0) MixFrames(state, v, out, static_cast<int32_t>(frames));
  FreeVoice(v);
}

// Mixes the frames up to a loop's boundary, `frames` away, or the count when that is nearer, and
// says whether frames are left for after the wrap. A boundary nearer than one step would wrap
// without ever taking a frame: then one frame is taken per wrap, so the mixer always gets
// through the tick.
bool MixUpToBoundary(const MixerState* state, KSSVoice* v, int64_t frames, bool wrapped,
                     int32_t*& out, int32_t& count) {
  if (frames >= count) {
    MixFrames(state, v, out, count);
    return false;
  }
  if (frames > 0) {
    out = MixFrames(state, v, out, static_cast<int32_t>(frames));
    count -= static_cast<int32_t>(frames);
  } else if (wrapped) {
    out = MixFrames(state, v, out, 1);
    --count;
  }
  return true;
}

void MixForwardLoop(const MixerState* state, KSSVoice* v, const Loop& loop, int32_t* out,
                    int32_t count) {
  v->direction = 0;
  const int64_t limit = LastPositionIn(loop.end - 1);
  for (bool wrapped = false; count > 0; wrapped = true) {
    const int64_t frames = FramesUntil(limit - v->position, v->step);
    if (!MixUpToBoundary(state, v, frames, wrapped, out, count)) return;
    v->position = IndexOf(loop.start);  // the overshoot is dropped
  }
}

void MixPingPongLoop(const MixerState* state, KSSVoice* v, const Loop& loop, int32_t* out,
                     int32_t count) {
  const int64_t limit = LastPositionIn(loop.end - 1);
  const int64_t start = IndexOf(loop.start);
  for (bool turned = false; count > 0; turned = true) {
    const bool backward = v->direction == 1;
    const int64_t frames =
        FramesUntil(backward ? v->position - start : limit - v->position, v->step);
    if (!MixUpToBoundary(state, v, frames, turned, out, count)) return;
    v->position = backward ? start : IndexOf(loop.end - 1);
    v->direction = backward ? 0 : 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Envelopes

void StepEnvelope(KSSVoiceEnvelope* envelope, bool keyedOff) {
  if (!(envelope->flags & 1) || envelope->values == nullptr || envelope->lastTick < 0) return;
  if (!keyedOff && (envelope->flags & 4)) {
    if (envelope->position > envelope->sustainEndTick)
      envelope->position = envelope->sustainStartTick;
  } else if (envelope->flags & 2) {
    if (envelope->position > envelope->loopEndTick) envelope->position = envelope->loopStartTick;
  }
  // Loop ticks come from the file: keep the read inside the expanded values.
  const int32_t tick = std::clamp(envelope->position, 0, envelope->lastTick);
  envelope->value = envelope->values[tick];
  envelope->position = tick + 1;
}

}  // namespace

void FreeVoice(KSSVoice* voice) {
  KSSChannel* channel = voice->channel;
  if (channel != nullptr && channel->voice == voice) {
    channel->voice = nullptr;
    channel->rememberedVolume = voice->noteVolume;
    channel->rememberedPan = voice->pan;
  }
  voice->state = 0;
}

KSSVoice* ActiveVoice(const KSSChannel* channel) {
  KSSVoice* voice = channel->voice;
  return (voice != nullptr && voice->state != 0) ? voice : nullptr;
}

KSSVoice* AllocateVoice(KSSModule* module, bool forNote) {
  const int32_t count = module->voiceCount;
  if (count < 1 || module->voices == nullptr) return nullptr;
  int32_t chosen = -1;
  bool wasFree = false;
  for (int32_t i = 0; i < count && chosen < 0; ++i) {
    if (module->voices[i].state == 0) {
      chosen = i;
      wasFree = true;
    }
  }
  int32_t quietest = 256;
  for (int32_t i = 0; i < count && !wasFree; ++i) {
    const KSSVoice& voice = module->voices[i];
    if (voice.state == 2 && voice.finalVolume < quietest) {
      quietest = voice.finalVolume;
      chosen = i;
    }
  }
  if (chosen < 0) chosen = 0;
  const int32_t used = (forNote && !wasFree) ? count : chosen + 1;
  module->voicesInUse = std::max(module->voicesInUse, used);
  KSSVoice* voice = &module->voices[chosen];
  FreeVoice(voice);
  return voice;
}

void StepEnvelopes(KSSVoice* voice) {
  const bool keyedOff = (voice->releaseFlags & 1) != 0;
  StepEnvelope(&voice->volumeEnvelope, keyedOff);
  StepEnvelope(&voice->panEnvelope, keyedOff);
  StepEnvelope(&voice->pitchEnvelope, keyedOff);
}

void UpdateVoice(MixerState* state, const KSSModule* module, KSSVoice* voice) {
  UpdateAutomaticVibrato(state, voice);
  UpdateStep(state, voice);
  if (!UpdateFade(voice)) return;
  UpdateVolume(module, voice);
  UpdatePanAndGains(state, voice);
  ++voice->age;
  CountSilentTicks(state, voice);
}

void MixVoice(const MixerState* state, KSSVoice* voice, int32_t* frames, int32_t count) {
  if (voice->sampleData == nullptr) {  // nothing to play: ends like a sample of length 0
    FreeVoice(voice);
    return;
  }
  const Loop loop = LoopOf(voice);
  if (loop.end == 0) {
    MixWithoutLoop(state, voice, frames, count);
  } else if (loop.pingPong) {
    MixPingPongLoop(state, voice, loop, frames, count);
  } else {
    MixForwardLoop(state, voice, loop, frames, count);
  }
}

}  // namespace kss
