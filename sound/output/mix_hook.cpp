// The drivers' mixing function, KSS_Mix by default.
#include "sound/output/mix_hook.h"

#include "sound/kss.h"

static OutputMixFunction outputMix = KSS_Mix;

void SetOutputMixFunction(OutputMixFunction mix) { outputMix = mix ? mix : KSS_Mix; }

OutputMixFunction OutputMix() { return outputMix; }
