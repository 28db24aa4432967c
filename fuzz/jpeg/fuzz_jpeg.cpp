// Fuzz target: DecodeJpeg on arbitrary bytes, which it must refuse or decode without reading
// outside the buffer, leaking or overflowing.
#include <cstdint>
#include <cstring>

#include "jpeg/jpeg.h"

namespace {

// A frame header may claim up to 65535 x 65535 pixels from a few bytes, and the scan then
// decodes all of them from zeros past the end: bounded, but far too slow (and too much memory)
// for a fuzzer. Any FF C0 that could be taken for a frame header is looked at, past-end bytes
// read as the decoder reads them (zero).
constexpr uint64_t kLargestFrame = 512 * 512;  // pixels

uint64_t ByteAt(const uint8_t* data, size_t size, size_t index) {
  return index < size ? data[index] : 0;
}

bool ClaimsAHugeFrame(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 1 < size; i++) {
    if (data[i] != 0xFF || data[i + 1] != 0xC0) continue;
    const uint64_t height = ByteAt(data, size, i + 5) << 8 | ByteAt(data, size, i + 6);
    const uint64_t width = ByteAt(data, size, i + 7) << 8 | ByteAt(data, size, i + 8);
    if (width * height > kLargestFrame) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX || ClaimsAHugeFrame(data, size)) return 0;
  JpegLog.callback = nullptr;  // the texts are still formatted, only not written
  JpegDecoder decoder;
  RgbImage* image = nullptr;
  if (DecodeJpeg(decoder, {data, static_cast<int32_t>(size)}, image) == 1) delete image;
  return 0;
}
