/*
 * Parses option text with strtol and strtod, using their end pointer to refuse empty text and
 * trailing characters.
 */
#include "tools/option-values/option_values.h"

#include <cerrno>
#include <cstdlib>

bool ParseInteger(const char* text, int32_t low, int32_t high, int32_t* value) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale error would reject a good
  // number.
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseSeconds(const char* text, double longest, double* value) {
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  // The negated test also refuses NaN, which strtod accepts and which parsed <= 0 would let
  // through.
  if (end == text || *end != '\0' || !(parsed > 0) || parsed > longest) return false;
  *value = parsed;
  return true;
}
