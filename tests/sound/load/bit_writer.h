// Builds compressed sample blocks field by field for the decoder and loader tests: fields are
// packed least significant bit first, as the decoders read them.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
 public:
  BitWriter& Field(uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1u << (used_ % 8));
      ++used_;
    }
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};
