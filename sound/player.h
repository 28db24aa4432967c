// The layer under the mixer: the module player, for the mixer's tick rendering and the public
// KSS_PlayModule and KSS_StopModule. Below it: the pattern commands, voices, filters, tables.
#pragma once

#include <cstdint>

#include "sound/mixer_state.h"

namespace kss {

// Steps 1..3 of a tick, with the lock held: the counters, orders and, on tick 0, the row; the
// voices' per-tick modifiers cleared; every channel's routines (a delayed note started when
// due). The mixer then updates and mixes the voices.
void PlayTick(MixerState* state, KSSModule* module);

// What KSS_PlayModule does, without taking the lock: current module, song reset, filters and
// feedback reset, play flag on. Also how the song restarts at its end marker.
void ResetForPlay(MixerState* state, KSSModule* module);

// KSS_PlayModule and KSS_StopModule on a state: take its lock; 1, or 0 when there is no module
// or no set-up to play it with (no code: KSS_PlayModule then leaves KSS_LastError as it was).
int32_t PlayModule(MixerState* state, KSSModule* module);
int32_t StopModule(MixerState* state);

}  // namespace kss
