#include "tools/option-values/option_values.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtol and strtod would also take leading spaces, a plus sign, "0x1p4", "1e3" and "inf":
// only plain decimal digits, with one point for seconds, are a number here.
bool IsDecimal(const char* text, bool point) {
  size_t digits = 0;
  const char* at = text;
  for (; IsDigit(*at); at++) digits++;
  if (point && *at == '.') {
    for (at++; IsDigit(*at); at++) digits++;
  }
  return digits > 0 && *at == '\0';
}

}  // namespace

bool ParseInteger(const char* text, int32_t low, int32_t high, int32_t* value) {
  if (!IsDecimal(*text == '-' ? text + 1 : text, false)) return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseSeconds(const char* text, double longest, double* value) {
  if (!IsDecimal(text, true)) return false;
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (*end != '\0' || !(parsed > 0) || parsed > longest) return false;
  *value = parsed;
  return true;
}

const char* SplitOption(const char* argument, std::string* name) {
  const char* equals = std::strchr(argument, '=');
  if (!equals) {
    *name = argument;
    return nullptr;
  }
  name->assign(argument, equals);
  return equals + 1;
}
