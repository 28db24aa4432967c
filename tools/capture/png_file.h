// Pictures as PNG files, through libpng.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// Writes width x height pixels of 3 bytes (red, green, blue), given bottom row first as OpenGL
// reads them, as an 8-bit RGB PNG at path. Returns false, with the reason in *error, on
// failure; path is then left as it was. The same pixels always give the same file: nothing of
// the time or the machine goes into it.
bool WritePng(const char* path, const uint8_t* rgbBottomUp, int32_t width, int32_t height,
              std::string* error);

}  // namespace capture
