// A block of bytes and its count, owned by whoever made it: the file store hands its files out
// in them, and the JPEG decoder reads one as its source.
#pragma once

#include <cstdint>

struct ByteBuffer {
  uint8_t* data;   // null if the allocation failed (length is then 0)
  int32_t length;  // bytes at data, 0..2^31-1

  explicit ByteBuffer(int32_t length);
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
};
