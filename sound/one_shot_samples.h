// Beside the player: one-shot sound effects on a state's current module, for the public
// KSS_PlaySample. Below it: the voices.
#pragma once

#include <cstdint>

#include "sound/mixer_state.h"

namespace kss {

// KSS_PlaySample on a state: takes its lock, sets KSS_LastError.
int32_t PlaySample(MixerState* state, const void* data, int32_t bits, int32_t length,
                   int32_t rate, int32_t volume, int32_t pan);

}  // namespace kss
