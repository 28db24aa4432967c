// The top layer: the software mixer. Set-up and release, Mix with the output conversion and
// the feedback mode, and the rendering of one tick into the chunk, on a state the caller owns.
//
// A tick is rendered only when the previous chunk is used up: the player advances, the
// channels' routines run, every active voice is updated and mixed, the filters run over the
// chunk. KSS_Mix then hands the chunk out in as many calls as the driver needs.
#include "sound/mixer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/codes/codes.h"
#include "sound/filters.h"
#include "sound/player.h"
#include "sound/tables.h"
#include "sound/voices.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define EMBERBOX_MIXER_SSE2 1
#else
#define EMBERBOX_MIXER_SSE2 0
#endif

namespace kss {
namespace {

constexpr int32_t kWorkBufferBytes = 128 * 1024;
// Pattern commands keep the tempo at 32 or more; a header may start lower (even 0), which
// counts as 32 here so the chunk always holds the longest tick and nothing divides by zero.
constexpr int32_t kSlowestTempo = 32;

int32_t LongestTick(const MixerState* state) { return FramesPerTick(state, kSlowestTempo); }

void WriteSilence(const MixerState* state, uint8_t* out, int32_t frames) {
  const FormatLayout layout = DecodeFormat(state->format);
  std::memset(out, layout.silence, static_cast<size_t>(frames) * layout.frameBytes);
}

int32_t Clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }

#if EMBERBOX_MIXER_SSE2
// Eight values to eight 16-bit samples, clamped, as one vector.
__m128i Pack16(const int32_t* values, __m128i low, __m128i high) {
  const auto* in = reinterpret_cast<const __m128i*>(values);
  return _mm_packs_epi32(_mm_add_epi32(_mm_loadu_si128(in), low),
                         _mm_add_epi32(_mm_loadu_si128(in + 1), high));
}

// The unsigned 16-bit sample of each clamped value's high byte, as in Convert8.
__m128i UnsignedBytes(__m128i low, __m128i high) {
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  return _mm_packus_epi16(_mm_srli_epi16(_mm_xor_si128(low, bias), 8),
                          _mm_srli_epi16(_mm_xor_si128(high, bias), 8));
}
#endif

// Feedback adds what the destination already holds (with a streaming ring: what was written
// one buffer period ago), attenuated by the feedback shift, so the output echoes and decays;
// sixteen or eight values at a time where the target has vectors, as the plain conversion does.
void Convert8WithFeedback(int32_t feedbackShift, const int32_t* values, uint8_t* out,
                          int32_t count) {
  const int32_t shift = 8 - feedbackShift;
  int32_t i = 0;
#if EMBERBOX_MIXER_SSE2
  const __m128i by = _mm_cvtsi32_si128(shift);
  for (; i + 16 <= count; i += 16) {
    auto* at = reinterpret_cast<__m128i*>(out + i);
    // out - 128 as signed bytes, widened to 16 and then 32 bits with their sign, shifted up.
    const __m128i old = _mm_xor_si128(_mm_loadu_si128(at), _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i low16 = _mm_srai_epi16(_mm_unpacklo_epi8(old, old), 8);
    const __m128i high16 = _mm_srai_epi16(_mm_unpackhi_epi8(old, old), 8);
    auto widen = [by](__m128i v, bool high) {
      const __m128i both = high ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
      return _mm_sll_epi32(_mm_srai_epi32(both, 16), by);
    };
    const __m128i low = Pack16(values + i, widen(low16, false), widen(low16, true));
    const __m128i high = Pack16(values + i + 8, widen(high16, false), widen(high16, true));
    _mm_storeu_si128(at, UnsignedBytes(low, high));
  }
#endif
  for (; i < count; ++i) {
    const int32_t v = values[i] + ((out[i] - 128) << shift);
    out[i] = static_cast<uint8_t>((Clamp16(v) + 32768) >> 8);
  }
}

void Convert16WithFeedback(int32_t feedbackShift, const int32_t* values, uint8_t* out,
                           int32_t count) {
  const int32_t shift = feedbackShift;
  int32_t i = 0;
#if EMBERBOX_MIXER_SSE2
  const __m128i by = _mm_cvtsi32_si128(shift);
  for (; i + 8 <= count; i += 8) {
    auto* at = reinterpret_cast<__m128i*>(out + 2 * i);
    const __m128i old = _mm_loadu_si128(at);  // little-endian 16-bit samples
    const __m128i low = _mm_sra_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(old, old), 16), by);
    const __m128i high = _mm_sra_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(old, old), 16), by);
    _mm_storeu_si128(at, Pack16(values + i, low, high));
  }
#endif
  for (; i < count; ++i) {
    const int32_t v = values[i] + (static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8) >> shift);
    const int32_t sample = Clamp16(v);
    out[2 * i] = static_cast<uint8_t>(sample);
    out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
}

// Without feedback the conversion is a saturating pack, eight values at a time where the
// target has one; the scalar loop does the rest (and all of it elsewhere).
void Convert8(const int32_t* values, uint8_t* out, int32_t count) {
  int32_t i = 0;
#if EMBERBOX_MIXER_SSE2
  for (; i + 16 <= count; i += 16) {
    const auto* in = reinterpret_cast<const __m128i*>(values + i);
    const __m128i low = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
    const __m128i high = _mm_packs_epi32(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3));
    // + 32768 turns the clamped value into 0..65535; its high byte is the output byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), UnsignedBytes(low, high));
  }
#endif
  for (; i < count; ++i) out[i] = static_cast<uint8_t>((Clamp16(values[i]) + 32768) >> 8);
}

void Convert16(const int32_t* values, uint8_t* out, int32_t count) {
  int32_t i = 0;
#if EMBERBOX_MIXER_SSE2
  for (; i + 8 <= count; i += 8) {
    const auto* in = reinterpret_cast<const __m128i*>(values + i);
    const __m128i packed = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), packed);  // little-endian
  }
#endif
  for (; i < count; ++i) {
    const int32_t sample = Clamp16(values[i]);
    out[2 * i] = static_cast<uint8_t>(sample);
    out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
}

int32_t VoicesToVisit(const KSSModule* module) {
  return std::clamp(module->voicesInUse, 0, module->voiceCount);
}

void PlaceNextChunk(MixerState* state, int32_t frames) {
  state->chunk = state->work + static_cast<size_t>(state->ringOffset) * state->channels;
  state->chunkFrames = frames;
  state->readIndex = 0;
  state->ringOffset =
      state->ringLength > 0 ? (state->ringOffset + frames) % state->ringLength : 0;
}

// Caller holds the lock.
void RenderTick(MixerState* state) {
  KSSModule* module = state->module;
  PlayTick(state, module);
  const int32_t voices = VoicesToVisit(module);  // the tick's notes may have taken more
  for (int32_t i = 0; i < voices; ++i) {
    KSSVoice* voice = &module->voices[i];
    if (voice->state == 0) continue;
    StepEnvelopes(voice);
    UpdateVoice(state, module, voice);
  }
  const int32_t frames = FramesPerTick(state, module->tempo);
  PlaceNextChunk(state, frames);
  int32_t* chunk = state->chunk;
  // The first voice to reach a frame stores it; only frames that no voice reached are cleared.
  MixTarget target{chunk, 0};
  for (int32_t i = 0; i < voices; ++i) {
    KSSVoice* voice = &module->voices[i];
    if (voice->state != 0) MixVoice(state, voice, &target, frames);
  }
  std::fill(chunk + static_cast<size_t>(target.filled) * state->channels,
            chunk + static_cast<size_t>(frames) * state->channels, 0);
  ApplyFilters(state, chunk, frames);
}

// Renders the next tick unless the music was stopped meanwhile. Returns 0 when stopped.
// Caller holds the lock.
bool RenderNextTick(MixerState* state) {
  if (!(state->playFlags.load(std::memory_order_relaxed) & kPlaying) ||
      state->module == nullptr) {
    return false;
  }
  RenderTick(state);
  return true;
}

}  // namespace

void ConvertChunk(const MixerState* state, const int32_t* values, uint8_t* out, int32_t count,
                  bool sixteen, bool feedback) {
  const int32_t shift = state->feedbackShift;
  if (sixteen) {
    feedback ? Convert16WithFeedback(shift, values, out, count) : Convert16(values, out, count);
  } else {
    feedback ? Convert8WithFeedback(shift, values, out, count) : Convert8(values, out, count);
  }
}

int32_t FramesPerTick(const MixerState* state, int32_t tempo) {
  const int64_t rate = state->rate;
  const int64_t frames = (2 * rate + rate / 2) / std::max(tempo, kSlowestTempo);
  return static_cast<int32_t>(std::max<int64_t>(frames, 1));  // a tick always advances the song
}

void MixerPreInit(MixerState* state, int32_t silentTickLimit, int32_t feedbackShift,
                  int32_t ringLength) {
  std::lock_guard<PlatformLock> hold(state->lock);
  state->silentTickLimit = std::clamp(silentTickLimit, 1, 100000);
  state->feedbackShift = std::clamp(feedbackShift, 1, 4);
  state->ringLength = (ringLength < 0 || ringLength > 8192) ? 0 : ringLength;
}

int32_t MixerSetup(MixerState* state, int32_t format, int32_t rate, int32_t voiceCount) {
  // Nothing else divides by the rate or indexes by the format: refuse what would.
  if (format < KSS_FORMAT_8BIT_MONO || format > KSS_FORMAT_16BIT_STEREO || rate < 1 ||
      voiceCount < 0) {
    return KSS_ERROR_PARAMETER_RANGE;
  }
  MixerRelease(state);
  std::lock_guard<PlatformLock> hold(state->lock);
  state->format = format;
  state->rate = rate;
  state->voiceCount = voiceCount;
  state->channels = DecodeFormat(format).channels;
  state->voiceLoop = BestVoiceLoop();
  state->rateReciprocal = (int64_t{1} << 32) / rate;
  const int64_t frames = int64_t{state->ringLength} + LongestTick(state);
  const int64_t values = std::max<int64_t>(frames * state->channels, kWorkBufferBytes / 4);
  state->tables = new (std::nothrow) Tables;
  state->work = new (std::nothrow) int32_t[static_cast<size_t>(values)]();
  if (state->tables == nullptr || state->work == nullptr) {
    delete state->tables;
    delete[] state->work;
    state->tables = nullptr;
    state->work = nullptr;
    state->rate = 0;
    return KSS_ERROR_NO_MEMORY;
  }
  BuildTables(state->tables);
  state->randomIndex = 0;
  // A new set-up starts from silence: nothing of an earlier one's filter histories remains.
  state->lowPass = state->highPass = FilterState{};
  state->chunk = state->work;
  state->chunkFrames = state->readIndex = state->ringOffset = 0;
  SetFilterCutoff(state, kLowPass, 1000);
  SetFilterCutoff(state, kHighPass, 1000);
  state->ready = true;
  return KSS_ERROR_NONE;
}

void MixerStop(MixerState* state) {
  std::lock_guard<PlatformLock> hold(state->lock);
  state->playFlags.store(0);
}

void MixerRelease(MixerState* state) {
  std::lock_guard<PlatformLock> hold(state->lock);
  state->ready = false;
  state->playFlags.store(0);
  delete state->tables;
  delete[] state->work;
  state->tables = nullptr;
  state->work = state->chunk = nullptr;
  state->chunkFrames = state->readIndex = 0;
  state->module = nullptr;
  state->rate = state->voiceCount = 0;
}

void Mix(MixerState* state, int32_t byteCount, void* buffer) {
  if (buffer == nullptr || byteCount <= 0) return;
  std::lock_guard<PlatformLock> hold(state->lock);
  // Until set-up is complete there is no format to write silence in; the buffer keeps the
  // silence the driver started it with. After release, likewise.
  if (!state->ready) return;
  const FormatLayout layout = DecodeFormat(state->format);
  const int32_t frameBytes = layout.frameBytes;
  int32_t frames = byteCount / frameBytes;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (!(state->playFlags.load() & kPlaying)) {
    WriteSilence(state, out, frames);
    return;
  }
  while (frames > 0) {
    if (state->readIndex >= state->chunkFrames && !RenderNextTick(state)) {
      WriteSilence(state, out, frames);
      return;
    }
    const int32_t count = std::min(frames, state->chunkFrames - state->readIndex);
    const int32_t* values = state->chunk + static_cast<size_t>(state->readIndex) * state->channels;
    const bool feedback = (state->playFlags.load(std::memory_order_relaxed) & kFeedback) != 0;
    ConvertChunk(state, values, out, count * state->channels, layout.sixteenBit, feedback);
    state->readIndex += count;
    frames -= count;
    out += count * frameBytes;
  }
}

}  // namespace kss
