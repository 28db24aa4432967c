/*
 * Allocates a byte block without throwing; a negative length or failed allocation leaves it empty.
 */
#include "services/byte_buffer.h"

#include <cstddef>
#include <new>

ByteBuffer::ByteBuffer(int32_t length)
    : data(length >= 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(length)] : nullptr),
      length(data != nullptr ? length : 0) {}

ByteBuffer::~ByteBuffer() {
  delete[] data;
}
