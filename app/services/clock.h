// The application clock: seconds since start-up from the high-resolution counter.
#pragma once

#include <cstdint>

// Reads the counter frequency and the start-up counter value. Returns 0 when the platform has
// no high-resolution counter (or it reads 0), 1 otherwise.
int32_t StartApplicationClock();

// (counter now - counter at start-up) / frequency, in extended precision.
long double ElapsedSeconds();
