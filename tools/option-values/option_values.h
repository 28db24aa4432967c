#pragma once
#include <cstdint>
#include <string>

// Each returns false, leaving *value alone, unless the whole text is one number in range, written
// in decimal digits: no sign but an integer's minus, no space, no hexadecimal, no exponent.
bool ParseInteger(const char* text, int32_t low, int32_t high, int32_t* value);
bool ParseSeconds(const char* text, double longest, double* value);  // 0 < seconds <= longest

// Splits an option given as "--name=value": *name is the part before the first '=', and the
// value after it is returned. For "--name" alone *name is all of it and the result is null, the
// value (if the option takes one) then being the next argument.
const char* SplitOption(const char* argument, std::string* name);
