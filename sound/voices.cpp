// Bottom layer: one voice. Choosing and freeing it, stepping its envelopes, its per-tick
// parameter update (automatic vibrato, step, fading, volume, pan, gains, silent ticks), and
// mixing it into the chunk with the loop and ping-pong rules. No interpolation: each frame
// takes the sample at the position's integer part.
#include "sound/voices.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sound/it_format.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <tmmintrin.h>
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
#include <tmmintrin.h>
#endif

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
// The plain voice loop, the definition the vector loops below are held to: eight frames per
// iteration, entering the unrolled body part-way when the count is not a multiple of eight.
// The output is addressed from one running index with a fixed offset per frame of the body, so
// a frame costs its loads, its adds into the chunk and the position step, and nothing for
// moving the pointer. kStore writes the values instead of adding them, for frames of the chunk
// that no voice has written yet this tick.

template <bool kStereo, bool kSixteen, bool kBackward, bool kStore>
int64_t MixRun(const uint8_t* data, int64_t position, int64_t step, int32_t* out, int32_t count,
               const int32_t* left, const int32_t* right) {
  constexpr int32_t kWidth = kStereo ? 2 : 1;  // values per frame
  const int32_t entry = count % 8;
  // Frames of the first round that the entry skips come before out; none of them is written.
  int64_t at = -int64_t{kWidth} * ((8 - entry) % 8);
  // Always inlined: with this many instances in one file, GCC would otherwise call each frame.
  auto put = [](int32_t& to, int32_t value) __attribute__((always_inline)) {
    if constexpr (kStore) {
      to = value;
    } else {
      to += value;
    }
  };
  auto frame = [&](int32_t k) __attribute__((always_inline)) {
    const int64_t index = position >> 32;
    const int64_t first = at + k * kWidth;  // the frame's first value in out
    if constexpr (kSixteen) {
      const uint8_t lo = data[2 * index], hi = data[2 * index + 1];
      put(out[first], left[hi] + left[256 + lo]);
      if constexpr (kStereo) put(out[first + 1], right[hi] + right[256 + lo]);
    } else {
      const uint8_t b = data[index];
      put(out[first], left[b]);
      if constexpr (kStereo) put(out[first + 1], right[b]);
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

// What one run of frames needs, whichever loop mixes it.
struct Run {
  const uint8_t* data;
  int32_t sampleLength;  // samples readable at data
  int64_t position, step;
  int32_t* out;
  int32_t count;                 // frames, at least 1
  int32_t leftGain, rightGain;   // 0..255; mono mixes with leftGain
  const int32_t *left, *right;   // their rows of the volume table
};

template <bool kStereo, bool kSixteen, bool kBackward, bool kStore>
int64_t PlainRun(const Run& r) {
  return MixRun<kStereo, kSixteen, kBackward, kStore>(r.data, r.position, r.step, r.out,
                                                      r.count, r.left, r.right);
}

// ---------------------------------------------------------------------------------------------
// The vector voice loops: four frames per step. Each frame's sample becomes a 16-bit value S in
// the low half of a 32-bit lane (an 8-bit sample as its byte times 256), and one multiply-add
// by the gain g gives S x g; shifted right by 8 that is exactly the volume table's entry, since
// (hi x 256 + lo) x g >> 8 = hi x g + (lo x g >> 8) and an 8-bit b x 256 x g >> 8 = b x g.
// The SSE2 loop fetches the four samples one by one; the SSSE3 loop takes them from one 16-byte
// window of the sample with a byte shuffle, whose control it computes from the position's
// fraction: frame k lies j = k (or 3 - k going down) steps above the group's lowest position L,
// and (L + j x step) >> 32 = (L >> 32) + (j x step >> 32) + the carry out of the fractions' sum.
// The low 32 bits F of L carry with a fraction B exactly when F > ~B, unsigned: one signed
// compare of F and a threshold per frame, both offset by 2^31.

constexpr int32_t CarryThreshold(uint32_t fraction) {
  return static_cast<int32_t>(~fraction ^ 0x80000000u);
}

#if defined(__x86_64__) || defined(__i386__)
#define EMBERBOX_VOICE_VECTORS 1
#define EMBERBOX_SSSE3 __attribute__((target("ssse3")))
#elif defined(__wasm_simd128__) && defined(__SSSE3__)
#define EMBERBOX_VOICE_VECTORS 1
#define EMBERBOX_SSSE3
#else
#define EMBERBOX_VOICE_VECTORS 0
#endif

#if EMBERBOX_VOICE_VECTORS

constexpr int32_t kGroup = 4;          // frames per vector step
constexpr int32_t kWindowBytes = 16;

// The lanes' gains: each frame's value once (mono) or for the left and then the right channel.
template <bool kStereo>
__m128i GainLanes(const Run& r) {
  const int16_t left = static_cast<int16_t>(r.leftGain);
  const int16_t right = static_cast<int16_t>(kStereo ? r.rightGain : r.leftGain);
  return _mm_setr_epi16(left, 0, right, 0, left, 0, right, 0);
}

template <bool kStore>
void PutLanes(int32_t* out, __m128i values) {
  auto* at = reinterpret_cast<__m128i*>(out);
  if constexpr (kStore) {
    _mm_storeu_si128(at, values);
  } else {
    _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), values));
  }
}

template <bool kSixteen>
int32_t SampleLane(const uint8_t* data, int64_t position) {
  const int64_t index = position >> 32;
  if constexpr (kSixteen) return data[2 * index] | data[2 * index + 1] << 8;
  return data[index] << 8;
}

// The lanes of one group of samples (four values, a lane each), multiplied out and put.
template <bool kStereo, bool kStore>
void PutGroup(int32_t* out, __m128i samples, __m128i gains) {
  if constexpr (kStereo) {
    PutLanes<kStore>(out, _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi32(samples, samples),
                                                        gains), 8));
    PutLanes<kStore>(out + 4, _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi32(samples, samples),
                                                            gains), 8));
  } else {
    PutLanes<kStore>(out, _mm_srai_epi32(_mm_madd_epi16(samples, gains), 8));
  }
}

template <bool kStereo, bool kSixteen, bool kBackward, bool kStore>
int64_t Sse2Groups(const Run& r, int32_t groups) {
  constexpr int32_t kWidth = kStereo ? 2 : 1;
  const __m128i gains = GainLanes<kStereo>(r);
  const int64_t step = kBackward ? -r.step : r.step;
  int64_t position = r.position;
  int32_t* out = r.out;
  for (int32_t g = 0; g < groups; ++g) {
    __m128i samples = _mm_cvtsi32_si128(SampleLane<kSixteen>(r.data, position));
    samples = _mm_insert_epi16(samples, SampleLane<kSixteen>(r.data, position + step), 2);
    samples = _mm_insert_epi16(samples, SampleLane<kSixteen>(r.data, position + 2 * step), 4);
    samples = _mm_insert_epi16(samples, SampleLane<kSixteen>(r.data, position + 3 * step), 6);
    PutGroup<kStereo, kStore>(out, samples, gains);
    out += kGroup * kWidth;
    position += kGroup * step;
  }
  return position;
}

// Whether the SSSE3 loop can take a run: four frames must lie in one window, and the sample
// must be at least one window long.
template <bool kSixteen>
bool FitsWindows(const Run& r) {
  constexpr int32_t kBytes = kSixteen ? 2 : 1;
  constexpr int64_t kSpan = kWindowBytes / kBytes - 1;  // the farthest sample from the first
  // (3 x step >> 32) + a carry <= kSpan; divided rather than multiplied, so no step overflows
  return r.sampleLength >= kWindowBytes / kBytes && r.step <= ((kSpan << 32) - 1) / (kGroup - 1);
}

template <bool kStereo, bool kSixteen, bool kBackward, bool kStore>
EMBERBOX_SSSE3 int64_t Ssse3Groups(const Run& r, int32_t groups) {
  constexpr int32_t kWidth = kStereo ? 2 : 1;
  constexpr int32_t kBytes = kSixteen ? 2 : 1;
  // Frame k's distance above the lowest position of its group, whole and fraction; the whole
  // part's shuffle control puts the sample's bytes in the lane's low half (an 8-bit sample in
  // the high byte) and clears the rest (control bytes with the top bit set).
  int32_t threshold[kGroup], control[kGroup];
  for (int32_t k = 0; k < kGroup; ++k) {
    const int64_t above = (kBackward ? kGroup - 1 - k : k) * r.step;
    const int32_t whole = static_cast<int32_t>(above >> 32);
    threshold[k] = CarryThreshold(static_cast<uint32_t>(above));
    control[k] = kSixteen ? static_cast<int32_t>(0x80800000u | (2 * whole + 1) << 8 | 2 * whole)
                          : static_cast<int32_t>(0x80800080u | whole << 8);
  }
  const __m128i thresholds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold));
  const __m128i controls = _mm_loadu_si128(reinterpret_cast<const __m128i*>(control));
  const __m128i gains = GainLanes<kStereo>(r);
  // The last window that lies inside the sample; a group above it reads that window shifted.
  const int64_t lastWindow = r.sampleLength - kWindowBytes / kBytes;
  const int64_t lowestOffset = kBackward ? (kGroup - 1) * r.step : 0;
  const int64_t groupStep = kBackward ? -kGroup * r.step : kGroup * r.step;
  int64_t position = r.position;
  int32_t* out = r.out;
  for (int32_t g = 0; g < groups; ++g) {
    const int64_t lowest = position - lowestOffset;
    int64_t first = lowest >> 32;
    const __m128i base = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(lowest) ^
                                                              0x80000000u));
    const __m128i carry = _mm_cmpgt_epi32(base, thresholds);  // -1 where the index is one further
    __m128i shuffle = _mm_sub_epi8(controls, carry);  // one sample further: +1 on every byte
    if constexpr (kSixteen) shuffle = _mm_sub_epi8(shuffle, carry);
    if (first > lastWindow) {
      const char shift = static_cast<char>((first - lastWindow) * kBytes);
      shuffle = _mm_add_epi8(shuffle, _mm_set1_epi8(shift));
      first = lastWindow;
    }
    const __m128i window =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.data + first * kBytes));
    PutGroup<kStereo, kStore>(out, _mm_shuffle_epi8(window, shuffle), gains);
    out += kGroup * kWidth;
    position += groupStep;
  }
  return position;
}

// 8-bit samples, eight frames from one window where the step allows: the window and the
// fraction's broadcast serve two groups, and the gain multiplies bytes (u8 x s8 into
// 16 bits, which holds every b x g exactly) before the products are widened to 32 bits.
template <int32_t kGroups>
bool FitsWideWindows(const Run& r) {
  constexpr int64_t kSpan = kWindowBytes - 1;
  return r.sampleLength >= kWindowBytes && r.step <= ((kSpan << 32) - 1) / (kGroups * kGroup - 1);
}

template <bool kStereo, bool kStore>
EMBERBOX_SSSE3 void PutBytesGroup(int32_t* out, __m128i window, __m128i shuffle, __m128i gains) {
  const __m128i products = _mm_maddubs_epi16(gains, _mm_shuffle_epi8(window, shuffle));
  if constexpr (kStereo) {  // left and right of each frame side by side, 16 bits each
    PutLanes<kStore>(out, _mm_srai_epi32(_mm_unpacklo_epi16(products, products), 16));
    PutLanes<kStore>(out + 4, _mm_srai_epi32(_mm_unpackhi_epi16(products, products), 16));
  } else {  // a frame's product in the low half of its lane, zero above
    PutLanes<kStore>(out, _mm_madd_epi16(products, _mm_set1_epi32(1)));
  }
}

// Mixes steps x 8 frames, then one group of four more when `half` is set (with the constants
// of the group that lies lowest in a step going up, highest going down).
template <bool kStereo, bool kBackward, bool kStore, int32_t kGroups>
EMBERBOX_SSSE3 int64_t Ssse3WideGroups(const Run& r, int32_t steps, bool half) {
  constexpr int32_t kWidth = kStereo ? 2 : 1;
  constexpr int32_t kFrames = kGroups * kGroup;
  // j x step for j = 0..7 in 64-bit lanes, two at a time; then each group's four fractions
  // (low halves) and whole parts (high halves), in frame order.
  const __m128i twoSteps = _mm_set1_epi64x(2 * r.step);
  __m128i multiples[2 * kGroups];
  multiples[0] = _mm_set_epi64x(r.step, 0);
  for (int32_t i = 1; i < 2 * kGroups; ++i) {
    multiples[i] = _mm_add_epi64(multiples[i - 1], twoSteps);
  }
  __m128i thresholds[kGroups], controls[kGroups];
  for (int32_t h = 0; h < kGroups; ++h) {
    const int32_t g = kBackward ? kGroups - 1 - h : h;  // going down, the groups swap round
    const __m128 first = _mm_castsi128_ps(multiples[2 * g]);
    const __m128 second = _mm_castsi128_ps(multiples[2 * g + 1]);
    __m128i fraction = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    __m128i whole = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    if constexpr (kBackward) {  // and so do the frames inside them
      fraction = _mm_shuffle_epi32(fraction, _MM_SHUFFLE(0, 1, 2, 3));
      whole = _mm_shuffle_epi32(whole, _MM_SHUFFLE(0, 1, 2, 3));
    }
    thresholds[h] = _mm_xor_si128(fraction, _mm_set1_epi32(0x7FFFFFFF));  // CarryThreshold
    // The sample byte under each gain byte: [s, 0, s, 0] stereo, [s, 0, 0, 0] mono.
    controls[h] = kStereo ? _mm_or_si128(_mm_or_si128(whole, _mm_slli_epi32(whole, 16)),
                                         _mm_set1_epi32(static_cast<int32_t>(0x80008000u)))
                          : _mm_or_si128(whole, _mm_set1_epi32(static_cast<int32_t>(0x80808000u)));
  }
  const char left = static_cast<char>(r.leftGain);
  const char right = static_cast<char>(kStereo ? r.rightGain : 0);
  const __m128i gains = _mm_setr_epi8(left, 0, right, 0, left, 0, right, 0, left, 0, right, 0,
                                      left, 0, right, 0);
  const uint8_t* data = r.data;
  const int64_t lastWindow = r.sampleLength - kWindowBytes;
  const int64_t lowestOffset = kBackward ? (kFrames - 1) * r.step : 0;
  const int64_t stepSize = kBackward ? -kFrames * r.step : kFrames * r.step;
  int64_t position = r.position;
  int32_t* out = r.out;
  for (int32_t n = 0; n < steps; ++n) {
    const int64_t lowest = position - lowestOffset;
    int64_t first = lowest >> 32;
    const __m128i base = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(lowest) ^
                                                              0x80000000u));
    __m128i shuffles[kGroups];
    for (int32_t h = 0; h < kGroups; ++h) {
      const __m128i carry = _mm_cmpgt_epi32(base, thresholds[h]);
      shuffles[h] = _mm_sub_epi8(controls[h], carry);
    }
    if (first > lastWindow) {
      const __m128i shift = _mm_set1_epi8(static_cast<char>(first - lastWindow));
      for (__m128i& shuffle : shuffles) shuffle = _mm_add_epi8(shuffle, shift);
      first = lastWindow;
    }
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + first));
    for (int32_t h = 0; h < kGroups; ++h) {
      PutBytesGroup<kStereo, kStore>(out + h * kGroup * kWidth, window, shuffles[h], gains);
    }
    out += kFrames * kWidth;
    position += stepSize;
  }
  if (half) {
    constexpr int32_t h = kBackward ? kGroups - 1 : 0;
    const int64_t lowest = kBackward ? position - (kGroup - 1) * r.step : position;
    int64_t first = lowest >> 32;
    const __m128i base = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(lowest) ^
                                                              0x80000000u));
    __m128i shuffle = _mm_sub_epi8(controls[h], _mm_cmpgt_epi32(base, thresholds[h]));
    if (first > lastWindow) {
      shuffle = _mm_add_epi8(shuffle, _mm_set1_epi8(static_cast<char>(first - lastWindow)));
      first = lastWindow;
    }
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + first));
    PutBytesGroup<kStereo, kStore>(out, window, shuffle, gains);
    position += kBackward ? -kGroup * r.step : kGroup * r.step;
  }
  return position;
}

#endif  // EMBERBOX_VOICE_VECTORS

// The run through the chosen loop: whole groups by the vector loop, the rest by the plain one.
template <bool kStereo, bool kSixteen, bool kBackward, bool kStore>
int64_t LoopRun(int32_t voiceLoop, Run r) {
#if EMBERBOX_VOICE_VECTORS
  constexpr int32_t kWidth = kStereo ? 2 : 1;
  int32_t groups = r.count / kGroup;
  if (!kSixteen && groups >= 2 && voiceLoop == kVoiceLoopSsse3 && FitsWideWindows<2>(r)) {
    r.position = Ssse3WideGroups<kStereo, kBackward, kStore, 2>(r, groups / 2, groups & 1);
  } else if (groups > 0 && voiceLoop == kVoiceLoopSsse3 && FitsWindows<kSixteen>(r)) {
    r.position = Ssse3Groups<kStereo, kSixteen, kBackward, kStore>(r, groups);
  } else if (groups > 0 && voiceLoop >= kVoiceLoopSse2) {  // steps too long for a window
    r.position = Sse2Groups<kStereo, kSixteen, kBackward, kStore>(r, groups);
  } else {
    groups = 0;
  }
  r.count -= groups * kGroup;
  r.out += groups * kGroup * kWidth;
  if (r.count == 0) return r.position;
#else
  (void)voiceLoop;
#endif
  return PlainRun<kStereo, kSixteen, kBackward, kStore>(r);
}

template <bool kBackward, bool kStore>
int64_t MixRunOf(const MixerState* state, const KSSVoice* v, int32_t* out, int32_t count) {
  const auto& volume = state->tables->volume;
  const bool stereo = state->channels == 2;
  const int32_t leftGain = stereo ? v->leftGain : v->finalVolume;
  const int32_t rightGain = stereo ? v->rightGain : v->finalVolume;
  const Run r{static_cast<const uint8_t*>(v->sampleData), v->sampleLength, v->position, v->step,
              out, count, leftGain, rightGain, volume[leftGain], volume[rightGain]};
  const int32_t loop = state->voiceLoop;
  if (v->sampleFlags & kSampleFlag16Bit) {
    return stereo ? LoopRun<true, true, kBackward, kStore>(loop, r)
                  : LoopRun<false, true, kBackward, kStore>(loop, r);
  }
  return stereo ? LoopRun<true, false, kBackward, kStore>(loop, r)
                : LoopRun<false, false, kBackward, kStore>(loop, r);
}

template <bool kStore>
int64_t MixRunInDirection(const MixerState* state, const KSSVoice* v, int32_t* out,
                          int32_t count) {
  return v->direction == 1 ? MixRunOf<true, kStore>(state, v, out, count)
                           : MixRunOf<false, kStore>(state, v, out, count);
}

// Mixes count frames from the voice's position in its direction, starting at frame `at` of the
// chunk, and moves the position on: frames that an earlier voice wrote are added to, the others
// stored. Returns the frame after the last.
int32_t MixFrames(const MixerState* state, KSSVoice* v, MixTarget* target, int32_t at,
                  int32_t count) {
  if (v->finalVolume == 0) {
    v->position += (v->direction == 1 ? -v->step : v->step) * count;  // silent voices only advance
    return at + count;
  }
  const int32_t channels = state->channels;
  if (at > target->filled) {  // no voice leaves a gap, but the chunk must never hold one
    std::fill(target->chunk + static_cast<size_t>(target->filled) * channels,
              target->chunk + static_cast<size_t>(at) * channels, 0);
    target->filled = at;
  }
  int32_t* out = target->chunk + static_cast<size_t>(at) * channels;
  const int32_t adding = std::min(count, target->filled - at);
  if (adding > 0) v->position = MixRunInDirection<false>(state, v, out, adding);
  if (count > adding) {
    out += static_cast<size_t>(adding) * channels;
    v->position = MixRunInDirection<true>(state, v, out, count - adding);
    target->filled = at + count;
  }
  return at + count;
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

void MixWithoutLoop(const MixerState* state, KSSVoice* v, MixTarget* target, int32_t count) {
  v->direction = 0;
  const int64_t frames = FramesUntil(LastPositionIn(v->sampleLength - 1) - v->position, v->step);
  if (frames >= count) {
    MixFrames(state, v, target, 0, count);
    return;
  }
  if (frames > 0) MixFrames(state, v, target, 0, static_cast<int32_t>(frames));
  FreeVoice(v);
}

// Mixes the frames up to a loop's boundary, `frames` away, or the count when that is nearer, and
// says whether frames are left for after the wrap. A boundary nearer than one step would wrap
// without ever taking a frame: then one frame is taken per wrap, so the mixer always gets
// through the tick.
bool MixUpToBoundary(const MixerState* state, KSSVoice* v, int64_t frames, bool wrapped,
                     MixTarget* target, int32_t& at, int32_t& count) {
  if (frames >= count) {
    MixFrames(state, v, target, at, count);
    return false;
  }
  if (frames > 0) {
    at = MixFrames(state, v, target, at, static_cast<int32_t>(frames));
    count -= static_cast<int32_t>(frames);
  } else if (wrapped) {
    at = MixFrames(state, v, target, at, 1);
    --count;
  }
  return true;
}

void MixForwardLoop(const MixerState* state, KSSVoice* v, const Loop& loop, MixTarget* target,
                    int32_t count) {
  v->direction = 0;
  const int64_t limit = LastPositionIn(loop.end - 1);
  int32_t at = 0;
  for (bool wrapped = false; count > 0; wrapped = true) {
    const int64_t frames = FramesUntil(limit - v->position, v->step);
    if (!MixUpToBoundary(state, v, frames, wrapped, target, at, count)) return;
    v->position = IndexOf(loop.start);  // the overshoot is dropped
  }
}

void MixPingPongLoop(const MixerState* state, KSSVoice* v, const Loop& loop, MixTarget* target,
                     int32_t count) {
  const int64_t limit = LastPositionIn(loop.end - 1);
  const int64_t start = IndexOf(loop.start);
  int32_t at = 0;
  for (bool turned = false; count > 0; turned = true) {
    const bool backward = v->direction == 1;
    const int64_t frames =
        FramesUntil(backward ? v->position - start : limit - v->position, v->step);
    if (!MixUpToBoundary(state, v, frames, turned, target, at, count)) return;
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

void MixVoice(const MixerState* state, KSSVoice* voice, MixTarget* frames, int32_t count) {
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

int32_t BestVoiceLoop() {
#if EMBERBOX_VOICE_VECTORS && defined(__wasm_simd128__)
  return kVoiceLoopSsse3;  // the page's build always has the vector instructions
#elif EMBERBOX_VOICE_VECTORS
  // Asked of the processor directly: no run-time library's start-up to rely on or link in.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  const bool ssse3 = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSSE3) != 0;
  return ssse3 ? kVoiceLoopSsse3 : kVoiceLoopSse2;
#else
  return kVoiceLoopPlain;
#endif
}

}  // namespace kss
