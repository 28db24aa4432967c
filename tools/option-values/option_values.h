#pragma once
#include <cstdint>

// Each returns false, leaving *value alone, unless the whole text is one number in range.
bool ParseInteger(const char* text, int32_t low, int32_t high, int32_t* value);
bool ParseSeconds(const char* text, double longest, double* value);  // 0 < seconds <= longest
