// The sound system's public mixing, playing and loading operations, over the one mixer state
// the process has. Every other part of the core takes the state as a parameter; this file
// alone owns a record, so that the show, its tools and its tests share one set-up through
// KSS_Init or KSS_MixerSetup.
#include "sound/api_state.h"
#include "sound/it_loader.h"
#include "sound/kss.h"
#include "sound/mixer.h"
#include "sound/mixer_core.h"
#include "sound/one_shot_samples.h"
#include "sound/player.h"

namespace {

kss::MixerState state;

}  // namespace

kss::MixerState* kss::PublicState() { return &state; }

void KSS_MixerPreInit(int32_t silentTickLimit, int32_t feedbackShift, int32_t ringLength) {
  kss::MixerPreInit(&state, silentTickLimit, feedbackShift, ringLength);
}
int32_t KSS_MixerSetup(int32_t format, int32_t rate, int32_t voiceCount) {
  return kss::MixerSetup(&state, format, rate, voiceCount);
}
void KSS_MixerStop() { kss::MixerStop(&state); }
void KSS_MixerRelease() { kss::MixerRelease(&state); }

int32_t KSS_MixerRate() { return state.rate; }
int32_t KSS_MixerVoiceCount() { return state.voiceCount; }
int32_t KSS_MixerPendingFrames() { return state.chunkFrames - state.readIndex; }
int32_t KSS_MixerSongRestarts() { return state.songRestarts; }

void KSS_Mix(int32_t byteCount, void* buffer) { kss::Mix(&state, byteCount, buffer); }

KSSModule* KSS_LoadIT(const uint8_t* image, int32_t imageSize, int32_t resampleToMixRate) {
  return LoadModule(image, imageSize, resampleToMixRate, state.rate, state.voiceCount);
}

int32_t KSS_PlayModule(KSSModule* module) { return kss::PlayModule(&state, module); }
int32_t KSS_StopModule() { return kss::StopModule(&state); }

int32_t KSS_PlaySample(const void* data, int32_t bits, int32_t length, int32_t rate,
                       int32_t volume, int32_t pan) {
  return kss::PlaySample(&state, data, bits, length, rate, volume, pan);
}
