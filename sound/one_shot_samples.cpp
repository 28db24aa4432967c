// Beside the player: one-shot sound effects, a raw sample played once on one of the current
// module's voices, on top of the music, outside every pattern channel. Calls only the voices.
#include "sound/one_shot_samples.h"

#include "sound/it_format.h"
#include "sound/voices.h"

namespace kss {
namespace {

bool ValidSoundEffect(const void* data, int32_t bits, int32_t length, int32_t rate, int32_t volume,
                      int32_t pan) {
  return data != nullptr && (bits == 8 || bits == 16) && length > 0 && rate > 0 && volume >= 0 &&
         volume <= 256 && pan >= -32 && pan <= 32;
}

void ClearEnvelope(KSSVoiceEnvelope* envelope) {
  *envelope = KSSVoiceEnvelope{};
  envelope->value = 256;  // not running
}

void SetUpEffectVoice(KSSVoice* voice, const void* data, int32_t bits, int32_t length, int32_t rate,
                      int32_t volume, int32_t pan) {
  voice->state = 1;
  voice->releaseFlags = 0;
  voice->channel = nullptr;
  voice->instrument = nullptr;
  voice->sample = nullptr;
  voice->note = -1;
  voice->silentTicks = voice->age = 0;
  voice->baseVolume = volume;
  voice->panOffset = pan + 32;
  voice->noteVolume = 64;
  voice->pan = 0;
  voice->frequency = rate;
  voice->fadeLevel = 1024;
  voice->fadeOut = voice->newNoteAction = voice->duplicateCheckType =
      voice->duplicateCheckAction = 0;
  ClearEnvelope(&voice->volumeEnvelope);
  ClearEnvelope(&voice->panEnvelope);
  ClearEnvelope(&voice->pitchEnvelope);
  voice->sampleFlags = bits == 16 ? kSampleFlag16Bit : 0;
  voice->sampleLength = bits == 16 ? length / 2 : length;
  voice->sampleData = data;
  voice->loopStart = voice->loopEnd = voice->sustainStart = voice->sustainEnd = 0;
  voice->fileC5Speed = -1;
  voice->position = 0;
  voice->direction = 0;
  voice->vibratoSpeed = voice->vibratoDepth = voice->vibratoRate = voice->vibratoType = 0;
  voice->vibratoPosition = voice->vibratoCurrentDepth = voice->vibratoSweep = 0;
}

}  // namespace

int32_t PlaySample(MixerState* state, const void* data, int32_t bits, int32_t length,
                   int32_t rate, int32_t volume, int32_t pan) {
  std::lock_guard<PlatformLock> hold(state->lock);
  KSSModule* module = state->module;
  // Before the first KSS_PlayModule there is no module and so no voice to take.
  if (!ValidSoundEffect(data, bits, length, rate, volume, pan) || module == nullptr ||
      module->voiceCount < 1 || module->voices == nullptr) {
    return 0;
  }
  KSSVoice* voice = AllocateVoice(module, false);
  SetUpEffectVoice(voice, data, bits, length, rate, volume, pan);
  return static_cast<int32_t>(voice - module->voices) + 1;
}

}  // namespace kss
