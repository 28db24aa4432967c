// The sound system's public mixing, playing and loading operations, over the one mixer state
// the process has. Every other part of the core takes the state as a parameter and returns
// what happened; this file alone owns a record, and it and the front door (kss.cpp) alone
// leave codes in KSS_LastError, so that the show, its tools and its tests share one set-up
// through KSS_Init or KSS_MixerSetup.
#include "sound/api.h"

#include "sound/api_state.h"
#include "sound/it_loader.h"
#include "sound/mixer.h"
#include "sound/one_shot_samples.h"
#include "sound/player.h"

int32_t KSS_LastError = KSS_ERROR_NONE;

namespace {

kss::MixerState state;

}  // namespace

kss::MixerState* kss::PublicState() { return &state; }

void KSS_MixerPreInit(int32_t silentTickLimit, int32_t feedbackShift, int32_t ringLength) {
  kss::MixerPreInit(&state, silentTickLimit, feedbackShift, ringLength);
}

// A set-up that succeeds leaves the code as it was.
int32_t KSS_MixerSetup(int32_t format, int32_t rate, int32_t voiceCount) {
  const int32_t code = kss::MixerSetup(&state, format, rate, voiceCount);
  if (code == KSS_ERROR_NONE) return 1;
  KSS_LastError = code;
  return 0;
}

void KSS_MixerStop() { kss::MixerStop(&state); }
void KSS_MixerRelease() { kss::MixerRelease(&state); }

int32_t KSS_MixerRate() { return state.rate; }
int32_t KSS_MixerVoiceCount() { return state.voiceCount; }
int32_t KSS_MixerPendingFrames() { return state.chunkFrames - state.readIndex; }
int32_t KSS_MixerSongRestarts() { return state.songRestarts; }

void KSS_Mix(int32_t byteCount, void* buffer) { kss::Mix(&state, byteCount, buffer); }

KSSModule* KSS_LoadIT(const uint8_t* image, int32_t imageSize, int32_t resampleToMixRate) {
  return LoadModule(image, imageSize, resampleToMixRate, state.rate, state.voiceCount,
                    &KSS_LastError);
}

// Refused for want of a module or a set-up, it leaves the code as it was.
int32_t KSS_PlayModule(KSSModule* module) {
  if (!kss::PlayModule(&state, module)) return 0;
  KSS_LastError = KSS_ERROR_NONE;
  return 1;
}

int32_t KSS_StopModule() {
  const int32_t result = kss::StopModule(&state);
  KSS_LastError = KSS_ERROR_NONE;
  return result;
}

int32_t KSS_PlaySample(const void* data, int32_t bits, int32_t length, int32_t rate,
                       int32_t volume, int32_t pan) {
  const int32_t voice = kss::PlaySample(&state, data, bits, length, rate, volume, pan);
  KSS_LastError = voice != 0 ? KSS_ERROR_NONE : KSS_ERROR_CONVENIENCE;
  return voice;
}
