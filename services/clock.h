// The application clock: seconds since start-up from the high-resolution counter, or, for a
// front end that runs the show on frame time instead of real time, a value it sets itself.
#pragma once

#include <cstdint>

// Reads the counter frequency and the start-up counter value. Returns 0 when the platform has
// no high-resolution counter (or it reads 0), 1 otherwise.
int32_t StartApplicationClock();

// (counter now - counter at start-up) / frequency, in extended precision; once the clock is
// held, the held value instead.
long double ElapsedSeconds();

// From now on ElapsedSeconds returns seconds, until the next call moves it on. The counter is
// no longer read, so everything timed by the clock follows the caller's frames exactly.
void HoldApplicationClock(long double seconds);
