// The high-resolution monotonic counter.
#pragma once

#include <cstdint>

// Both return 1 and fill *value on success, 0 when the platform has no such counter.
// PlatformCounterCall names the platform's call for failure texts ("QueryPerformanceCounter()").
extern const char PlatformCounterCall[];
int32_t PlatformCounterFrequency(int64_t* value);  // counts per second
int32_t PlatformCounter(int64_t* value);
