// Beside the player: one-shot sound effects on a state's current module, for the public
// KSS_PlaySample. Below it: the voices.
#pragma once

#include <cstdint>

#include "sound/mixer_state.h"

namespace kss {

// KSS_PlaySample on a state: takes its lock; the voice number 1.., or 0 when the sound effect
// is refused (KSS_PlaySample's KSS_ERROR_CONVENIENCE).
int32_t PlaySample(MixerState* state, const void* data, int32_t bits, int32_t length,
                   int32_t rate, int32_t volume, int32_t pan);

}  // namespace kss
