// The high-resolution monotonic counter.
#pragma once

#include <cstdint>

// Both return 1 and fill *value on success, 0 when the platform has no such counter.
int32_t PlatformCounterFrequency(int64_t* value);  // counts per second
int32_t PlatformCounter(int64_t* value);
