// Bottom layer: one voice at a time, for the layers above (the player starting notes, the
// pattern commands acting on a channel's voice, sound effects, and the mixer updating and
// mixing each active voice once per tick). Nothing here calls anything above.
#pragma once

#include <cstdint>

#include "sound/mixer_state.h"

namespace kss {

// The channel forgets a voice that was its own, keeping its volume and pan to restore.
void FreeVoice(KSSVoice* voice);
KSSVoice* ActiveVoice(const KSSChannel* channel);  // the channel's voice when it sounds
// Voice choice for a note (forNote) or a sound effect; the voice comes back freed. Null only
// when the module has no voices.
KSSVoice* AllocateVoice(KSSModule* module, bool forNote);

// Once per tick for each active voice: the envelopes, then the parameters the mix uses
// (automatic vibrato, step, fading, volume, pan and gains, silent ticks).
void StepEnvelopes(KSSVoice* voice);
void UpdateVoice(MixerState* state, const KSSModule* module, KSSVoice* voice);
// Adds count frames of the voice to frames (the chunk), following its loop; frees the voice
// when its sample ends.
void MixVoice(const MixerState* state, KSSVoice* voice, int32_t* frames, int32_t count);

}  // namespace kss
