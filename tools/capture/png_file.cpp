// PNG writing with libpng's simplified interface: a negative row stride takes the rows bottom
// first, so OpenGL's pixels go in without a copy. The file is written beside its place and
// renamed there when complete, as every output of the tools is.
#include "tools/capture/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "tools/tool-files/tool_files.h"

namespace capture {

bool WritePng(const char* path, const uint8_t* rgbBottomUp, int32_t width, int32_t height,
              std::string* error) {
  toolfiles::Output out;
  if (!toolfiles::BeginOutput(path, &out, error)) return false;
  // Thousands of frames: they reach the disk at its own pace, without a wait for each.
  out.durable = false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Frames are written far more often than read: speed over size.
  image.flags = PNG_IMAGE_FLAG_FAST;
  const png_int_32 bottomUp = -static_cast<png_int_32>(width * 3);
  errno = 0;
  const int written = png_image_write_to_stdio(&image, out.file, 0, rgbBottomUp, bottomUp, nullptr);
  const int writeError = errno;
  const std::string libpngMessage = image.message;
  png_image_free(&image);
  if (!written && writeError == 0) {
    toolfiles::AbandonOutput(&out);
    *error = std::string("cannot write '") + path + "': " + libpngMessage;
    return false;
  }
  if (!written) out.writeError = writeError;
  return toolfiles::FinishOutput(&out, error);
}

}  // namespace capture
