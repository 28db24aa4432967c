// The one mixer state behind the sound system's public operations (KSS_Mix, KSS_PlayModule,
// KSS_PlaySample, KSS_LoadIT, KSS_Mixer...), for white-box tests that look into it.
#pragma once

#include "sound/mixer_state.h"

namespace kss {

MixerState* PublicState();

}  // namespace kss
