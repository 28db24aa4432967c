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
// The chunk a tick's voices mix into: its first `filled` frames hold values, the rest has not
// been written this tick, so the first voice to reach a frame stores it instead of adding.
struct MixTarget {
  int32_t* chunk;
  int32_t filled;  // frames
};

// Mixes count frames of the voice into the chunk from its start, following its loop, through
// the state's voice loop; frees the voice when its sample ends. A silent voice only advances.
void MixVoice(const MixerState* state, KSSVoice* voice, MixTarget* frames, int32_t count);

// The fastest voice loop this machine runs (the plain one where there are no vector
// instructions to use); set-up stores it in the state, tests may choose another.
int32_t BestVoiceLoop();

}  // namespace kss
