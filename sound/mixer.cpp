// The software mixer's front: set-up and its tables, KSS_Mix with the output conversion and
// the feedback mode, and the rendering of one tick into the chunk.
//
// A tick is rendered only when the previous chunk is used up: the player advances, the
// channels' routines run, every active voice is updated and mixed, the filters run over the
// chunk. KSS_Mix then hands the chunk out in as many calls as the driver needs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sound/kss.h"
#include "sound/mixer.h"
#include "sound/mixer_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define EMBERBOX_MIXER_SSE2 1
#else
#define EMBERBOX_MIXER_SSE2 0
#endif

namespace kss {

Mixer mixer;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kWorkBufferBytes = 128 * 1024;
// Pattern commands keep the tempo at 32 or more; a header may start lower (even 0), which
// counts as 32 here so the chunk always holds the longest tick and nothing divides by zero.
constexpr int32_t kSlowestTempo = 32;

// A fixed seed makes every set-up draw the same tables, so renders are reproducible.
constexpr uint32_t kRandomSeed = 0x4B53533Au;

struct RandomGenerator {
  uint32_t state = kRandomSeed;
  int32_t Next() {  // 0..32767
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  }
};

int32_t RoundedRatio(double exponent, double scale) {
  return static_cast<int32_t>((std::exp2(exponent) - 1.0) * scale + 0.5);
}

void BuildVolumeTable(Tables* t) {
  for (int32_t g = 0; g < 256; ++g) {
    for (int32_t b = 0; b < 256; ++b) {
      t->volume[g][b] = static_cast<int8_t>(b) * g;
      t->volume[g][256 + b] = (b * g) >> 8;
    }
  }
}

void BuildWaveformTable(Tables* t, RandomGenerator* random) {
  for (int32_t i = 0; i < 256; ++i) {
    t->waveform[0][i] = static_cast<int32_t>(65536.0 * std::sin(2.0 * kPi * i / 256.0));
    t->waveform[1][i] = 65536 - 514 * i;
    t->waveform[2][i] = i < 128 ? 65536 : -65536;
    t->waveform[3][i] = 4 * random->Next() - 65536;
  }
}

void BuildPitchTables(Tables* t) {
  for (int32_t row = 0; row < 257; ++row) {
    for (int32_t col = 0; col < 65; ++col) {
      t->pitch[row][col] = RoundedRatio(((row - 128) + 64.0 * (col - 32)) / 1536.0, 8192.0);
    }
  }
  for (int32_t p = 0; p < 256; ++p) {
    double exponent = p / 192.0;                                 // coarse: 1/192 octave
    if (p >= 0xE0 && p < 0xF0) exponent = (p - 0xE0) / 768.0;   // extra fine
    if (p >= 0xF0) exponent = (p - 0xF0) / 192.0;                // fine
    t->slide[p] = RoundedRatio(exponent, 4096.0);
    t->slide[256 + p] = RoundedRatio(-exponent, 4096.0);
    t->portamento[p] = RoundedRatio(p / 192.0, 4096.0);
    t->portamento[256 + p] = RoundedRatio(-p / 192.0, 4096.0);
  }
  for (int32_t n = 0; n < 16; ++n) {
    t->arpeggio[n] = static_cast<int32_t>(std::exp2(n / 12.0) * 4096.0 + 0.5);
    t->cutoffSlide[n] = RoundedRatio(4.0 * n / 192.0, 4096.0);
    t->cutoffSlide[16 + n] = RoundedRatio(-4.0 * n / 192.0, 4096.0);
  }
}

void BuildTables(Tables* t) {
  RandomGenerator random;
  BuildVolumeTable(t);
  BuildWaveformTable(t, &random);
  BuildPitchTables(t);
  for (int32_t& value : t->random) value = random.Next();
}

int32_t FrameBytes() { return ((mixer.format & 1) ? 2 : 1) * mixer.channels; }

int32_t LongestTick() { return FramesPerTick(kSlowestTempo); }

void WriteSilence(uint8_t* out, int32_t frames) {
  std::memset(out, (mixer.format & 1) ? 0 : 0x80, static_cast<size_t>(frames) * FrameBytes());
}

int32_t Clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }

// Feedback adds what the destination already holds (with a streaming ring: what was written
// one buffer period ago), attenuated by the feedback shift, so the output echoes and decays.
void Convert8WithFeedback(const int32_t* values, uint8_t* out, int32_t count) {
  const int32_t shift = 8 - mixer.feedbackShift;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = values[i] + ((out[i] - 128) << shift);
    out[i] = static_cast<uint8_t>((Clamp16(v) + 32768) >> 8);
  }
}

void Convert16WithFeedback(const int32_t* values, uint8_t* out, int32_t count) {
  const int32_t shift = mixer.feedbackShift;
  for (int32_t i = 0; i < count; ++i) {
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
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  for (; i + 16 <= count; i += 16) {
    const auto* in = reinterpret_cast<const __m128i*>(values + i);
    const __m128i low = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
    const __m128i high = _mm_packs_epi32(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3));
    // + 32768 turns the clamped value into 0..65535; its high byte is the output byte.
    const __m128i lowBytes = _mm_srli_epi16(_mm_xor_si128(low, bias), 8);
    const __m128i highBytes = _mm_srli_epi16(_mm_xor_si128(high, bias), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lowBytes, highBytes));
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

void ClearModifiers(KSSModule* module, int32_t voices) {
  for (int32_t i = 0; i < voices; ++i) {
    KSSVoice& voice = module->voices[i];
    voice.volumeModifier = voice.panModifier = voice.pitchModifier = voice.frequencyModifier = 0;
  }
}

int32_t VoicesToVisit(const KSSModule* module) {
  return std::clamp(module->voicesInUse, 0, module->voiceCount);
}

void PlaceNextChunk(int32_t frames) {
  mixer.chunk = mixer.work + static_cast<size_t>(mixer.ringOffset) * mixer.channels;
  mixer.chunkFrames = frames;
  mixer.readIndex = 0;
  mixer.ringOffset = mixer.ringLength > 0 ? (mixer.ringOffset + frames) % mixer.ringLength : 0;
}

// Caller holds the lock.
void RenderTick() {
  KSSModule* module = mixer.module;
  AdvancePlayer(module);
  ClearModifiers(module, VoicesToVisit(module));
  for (KSSChannel& channel : module->channels) RunChannelRoutines(module, &channel);
  const int32_t voices = VoicesToVisit(module);
  for (int32_t i = 0; i < voices; ++i) {
    KSSVoice* voice = &module->voices[i];
    if (voice->state == 0) continue;
    StepEnvelopes(voice);
    UpdateVoice(module, voice);
  }
  const int32_t frames = FramesPerTick(module->tempo);
  PlaceNextChunk(frames);
  std::memset(mixer.chunk, 0, sizeof(int32_t) * static_cast<size_t>(frames) * mixer.channels);
  for (int32_t i = 0; i < voices; ++i) {
    KSSVoice* voice = &module->voices[i];
    if (voice->state != 0) MixVoice(voice, mixer.chunk, frames);
  }
  ApplyFilters(mixer.chunk, frames);
}

// Renders the next tick unless the music was stopped meanwhile. Returns 0 when stopped.
// Caller holds the lock.
bool RenderNextTick() {
  if (!(mixer.playFlags.load(std::memory_order_relaxed) & kPlaying) || mixer.module == nullptr) {
    return false;
  }
  RenderTick();
  return true;
}

}  // namespace

void ConvertChunk(const int32_t* values, uint8_t* out, int32_t count, bool sixteen,
                  bool feedback) {
  if (sixteen) {
    feedback ? Convert16WithFeedback(values, out, count) : Convert16(values, out, count);
  } else {
    feedback ? Convert8WithFeedback(values, out, count) : Convert8(values, out, count);
  }
}

int32_t FramesPerTick(int32_t tempo) {
  const int64_t rate = mixer.rate;
  const int64_t frames = (2 * rate + rate / 2) / std::max(tempo, kSlowestTempo);
  return static_cast<int32_t>(std::max<int64_t>(frames, 1));  // a tick always advances the song
}

int32_t NextRandom() {
  const int32_t value = mixer.tables->random[mixer.randomIndex];
  mixer.randomIndex = (mixer.randomIndex + 1) & 1023;
  return value;
}

}  // namespace kss

using kss::mixer;

void KSS_MixerPreInit(int32_t silentTickLimit, int32_t feedbackShift, int32_t ringLength) {
  std::lock_guard<PlatformLock> hold(mixer.lock);
  mixer.silentTickLimit = std::clamp(silentTickLimit, 1, 100000);
  mixer.feedbackShift = std::clamp(feedbackShift, 1, 4);
  mixer.ringLength = (ringLength < 0 || ringLength > 8192) ? 0 : ringLength;
}

int32_t KSS_MixerSetup(int32_t format, int32_t rate, int32_t voiceCount) {
  // Nothing else divides by the rate or indexes by the format: refuse what would.
  if (format < 0 || format > 3 || rate < 1 || voiceCount < 0) {
    KSS_LastError = KSS_ERROR_PARAMETER_RANGE;
    return 0;
  }
  KSS_MixerRelease();
  std::lock_guard<PlatformLock> hold(mixer.lock);
  mixer.format = format;
  mixer.rate = rate;
  mixer.voiceCount = voiceCount;
  mixer.channels = (format & 2) ? 2 : 1;
  mixer.rateReciprocal = (int64_t{1} << 32) / rate;
  const int64_t frames = int64_t{mixer.ringLength} + kss::LongestTick();
  const int64_t values = std::max<int64_t>(frames * mixer.channels, kss::kWorkBufferBytes / 4);
  mixer.tables = new (std::nothrow) kss::Tables;
  mixer.work = new (std::nothrow) int32_t[static_cast<size_t>(values)]();
  if (mixer.tables == nullptr || mixer.work == nullptr) {
    delete mixer.tables;
    delete[] mixer.work;
    mixer.tables = nullptr;
    mixer.work = nullptr;
    mixer.rate = 0;
    KSS_LastError = KSS_ERROR_NO_MEMORY;
    return 0;
  }
  kss::BuildTables(mixer.tables);
  mixer.randomIndex = 0;
  // A new set-up starts from silence: nothing of an earlier one's filter histories remains.
  mixer.lowPass = mixer.highPass = kss::FilterState{};
  mixer.chunk = mixer.work;
  mixer.chunkFrames = mixer.readIndex = mixer.ringOffset = 0;
  kss::SetFilterCutoff(kss::kLowPass, 1000);
  kss::SetFilterCutoff(kss::kHighPass, 1000);
  mixer.ready = true;
  return 1;
}

void KSS_MixerStop() {
  std::lock_guard<PlatformLock> hold(mixer.lock);
  mixer.playFlags.store(0);
}

void KSS_MixerRelease() {
  std::lock_guard<PlatformLock> hold(mixer.lock);
  mixer.ready = false;
  mixer.playFlags.store(0);
  delete mixer.tables;
  delete[] mixer.work;
  mixer.tables = nullptr;
  mixer.work = mixer.chunk = nullptr;
  mixer.chunkFrames = mixer.readIndex = 0;
  mixer.module = nullptr;
  mixer.rate = mixer.voiceCount = 0;
}

int32_t KSS_MixerRate() { return mixer.rate; }
int32_t KSS_MixerVoiceCount() { return mixer.voiceCount; }
int32_t KSS_MixerPendingFrames() { return mixer.chunkFrames - mixer.readIndex; }
int32_t KSS_MixerSongRestarts() { return mixer.songRestarts; }

void KSS_Mix(int32_t byteCount, void* buffer) {
  if (buffer == nullptr || byteCount <= 0) return;
  std::lock_guard<PlatformLock> hold(mixer.lock);
  // Until set-up is complete there is no format to write silence in; the buffer keeps the
  // silence the driver started it with. After release, likewise.
  if (!mixer.ready) return;
  const int32_t frameBytes = kss::FrameBytes();
  int32_t frames = byteCount / frameBytes;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (!(mixer.playFlags.load() & kss::kPlaying)) {
    kss::WriteSilence(out, frames);
    return;
  }
  while (frames > 0) {
    if (mixer.readIndex >= mixer.chunkFrames && !kss::RenderNextTick()) {
      kss::WriteSilence(out, frames);
      return;
    }
    const int32_t count = std::min(frames, mixer.chunkFrames - mixer.readIndex);
    const int32_t* values = mixer.chunk + static_cast<size_t>(mixer.readIndex) * mixer.channels;
    const bool feedback = (mixer.playFlags.load(std::memory_order_relaxed) & kss::kFeedback) != 0;
    kss::ConvertChunk(values, out, count * mixer.channels, (mixer.format & 1) != 0, feedback);
    mixer.readIndex += count;
    frames -= count;
    out += count * frameBytes;
  }
}
