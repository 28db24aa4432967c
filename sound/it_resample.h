// The loader's resampling of a low-rate sample up to the mix rate, in a file of its own because
// it is a per-value loop over the whole sample, like the mixer's (fuzz builds leave both out of
// compare tracing).
#pragma once

#include <cstdint>

#include "sound/kss_types.h"

// Replaces the sample's data with its linear interpolation at mixRate, scales its loop points
// to match, and keeps the file's rate in fileC5Speed. The caller has checked that c5Speed lies
// in 1..mixRate - 1 and that the sample holds more than two values. Returns 0, or 1 when the
// new length would not fit a 32-bit byte count or its memory could not be had; the sample is
// then unchanged.
int32_t ResampleToRate(KSSSample* sample, int32_t mixRate);
