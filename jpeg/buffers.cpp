// RgbImage: the block of pixels the decoder writes.
#include <cstddef>
#include <new>

#include "jpeg/jpeg.h"

namespace {

// width * height * 3 in 64 bits: a 65535 x 65535 frame needs more than 32 bits.
uint8_t* NewPixels(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u;
  if (bytes > SIZE_MAX) return nullptr;
  return new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
}

}  // namespace

RgbImage::RgbImage(int32_t width, int32_t height)
    : width(width), height(height), pixels(NewPixels(width, height)) {}

RgbImage::~RgbImage() {
  delete[] pixels;
}
