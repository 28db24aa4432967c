// PNG writing with libpng's simplified interface: a negative row stride takes the rows bottom
// first, so OpenGL's pixels go in without a copy.
#include "tools/capture/png_file.h"

#include <png.h>

#include <cstring>

namespace capture {

bool WritePng(const char* path, const uint8_t* rgbBottomUp, int32_t width, int32_t height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Frames are written far more often than read: speed over size.
  image.flags = PNG_IMAGE_FLAG_FAST;
  const png_int_32 bottomUp = -static_cast<png_int_32>(width * 3);
  const int written = png_image_write_to_file(&image, path, 0, rgbBottomUp, bottomUp, nullptr);
  png_image_free(&image);
  return written != 0;
}

}  // namespace capture
