// Bottom layer: the two global one-pole filters that run over each tick's chunk and the
// switches of the feedback mode, for the player (KSS_PlayModule's reset), the pattern commands
// (S00..S2F) and the mixer (running them over the chunk).
#pragma once

#include <cstdint>

#include "sound/mixer_state.h"

namespace kss {

void SetFilterCutoff(MixerState* state, Filter filter, int32_t hz);  // keeps whether it is on
void SetLowPassCutoff(MixerState* state, int32_t hz);   // and switches the low-pass on
void DisableLowPass(MixerState* state);
void SetHighPassCutoff(MixerState* state, int32_t hz);  // and switches the high-pass on
void DisableHighPass(MixerState* state);
void SwitchFilter(MixerState* state, Filter filter, bool on);  // keeps the cut-off
void EnableFeedback(MixerState* state);
void DisableFeedback(MixerState* state);
void ApplyFilters(MixerState* state, int32_t* frames, int32_t count);

}  // namespace kss
