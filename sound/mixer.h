// The top layer: the software mixer on a state its caller owns, for the sound system's public
// operations (api.cpp) and white-box tests. It calls the player, then the voices, filters and
// tables below; nothing below calls it.
#pragma once

#include <cstdint>

#include "sound/mixer_state.h"

namespace kss {

// The operations behind KSS_MixerPreInit, KSS_MixerSetup, KSS_MixerStop, KSS_MixerRelease and
// KSS_Mix (sound/api.h), each taking the state's lock. MixerSetup returns KSS_ERROR_NONE or
// the code of its refusal (KSS_ERROR_PARAMETER_RANGE, KSS_ERROR_NO_MEMORY).
void MixerPreInit(MixerState* state, int32_t silentTickLimit, int32_t feedbackShift,
                  int32_t ringLength);
int32_t MixerSetup(MixerState* state, int32_t format, int32_t rate, int32_t voiceCount);
void MixerStop(MixerState* state);
void MixerRelease(MixerState* state);
void Mix(MixerState* state, int32_t byteCount, void* buffer);

// Chunk values to output samples: count values (not frames), 16-bit little-endian or 8-bit
// unsigned, clipped; with feedback, what out already holds is added first, attenuated by the
// state's feedback shift.
void ConvertChunk(const MixerState* state, const int32_t* values, uint8_t* out, int32_t count,
                  bool sixteen, bool feedback);
int32_t FramesPerTick(const MixerState* state, int32_t tempo);

}  // namespace kss
