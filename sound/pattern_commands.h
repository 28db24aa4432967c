// The layer under the player: the volume column and the effect commands, for the player that
// reads the rows and runs the channels' routines each tick. Below it: voices, filters, tables.
#pragma once

#include <cstdint>

#include "sound/mixer_state.h"

namespace kss {

// A value the volume column holds (0..255; negative for none), on the channel's voice.
void ApplyVolumeColumn(MixerState* state, KSSChannel* channel, int32_t value);
// A command 1..26 (A..Z) with its parameter; anything else clears the channel's command.
void ApplyEffect(MixerState* state, KSSModule* module, KSSChannel* channel, int32_t command,
                 int32_t parameter);
// This tick's volume-column and effect routines. Returns true when a note delay (SDy) has run
// out: the player then starts the held-back note, volume column and all.
bool RunChannelRoutines(MixerState* state, KSSModule* module, KSSChannel* channel);
int32_t PortamentoSpeedOfColumn(int32_t x);  // volume-column g speeds, x 0..9

}  // namespace kss
