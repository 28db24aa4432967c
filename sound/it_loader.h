// The IT loader's own operations beside KSS_LoadIT, for tools and tests that load many modules
// in one process. The application never releases its module.
#pragma once

#include "sound/kss_types.h"

// KSS_LoadIT with the mixer's rate and voice count handed in: mixRate is what low-rate samples
// are resampled to when resampleToMixRate is non-zero, voiceCount the size of the module's
// voice array. KSS_LoadIT passes those of the set-up made by KSS_Init. Leaves in *error the
// code KSS_LoadIT sets: KSS_ERROR_NONE with the module, the refusal's code with null.
KSSModule* LoadModule(const uint8_t* image, int32_t imageSize, int32_t resampleToMixRate,
                      int32_t mixRate, int32_t voiceCount, int32_t* error);

// Frees a module made by KSS_LoadIT and everything it owns. Null is allowed.
void ReleaseModule(KSSModule* module);
