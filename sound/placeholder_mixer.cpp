// PLACEHOLDER until the mixer and player land: lets everything link. Delete this file then.
#include "sound/kss.h"
#include "sound/mixer.h"

void KSS_MixerPreInit(int32_t, int32_t, int32_t) {}
int32_t KSS_MixerSetup(int32_t, int32_t, int32_t) { return 0; }
void KSS_MixerStop() {}
void KSS_MixerRelease() {}
int32_t KSS_MixerRate() { return 0; }
int32_t KSS_MixerVoiceCount() { return 0; }
int32_t KSS_PlayModule(KSSModule*) { return 0; }
int32_t KSS_StopModule() { return 0; }
int32_t KSS_PlaySample(const void*, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
void KSS_Mix(int32_t, void*) {}
