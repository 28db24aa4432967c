// Fuzz entry for the compressed-sample block decoders: the first three bytes choose the decoder,
// the delta form and the output size (up to a whole block), the rest is the block's compressed
// bytes. The output is allocated at exactly its size, so a write past it, like a read past the
// block, is an error the sanitizer reports.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/it_decompress.h"

namespace {

constexpr int32_t kBlockBytes = 0x8000;  // the most one block decodes into

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 0x10000 + 3) return 0;  // a block's length prefix is 16 bits
  const bool sixteenBit = data[0] & 1;
  const ITDeltaForm form = (data[0] & 2) ? IT_DELTA_TWICE : IT_DELTA_ONCE;
  // 0 .. 0x8000 inclusive: both ends of the range are meant.
  const int32_t outputBytes = (data[1] | data[2] << 8) % (kBlockBytes + 1);
  const uint8_t* block = data + 3;
  const int32_t blockLength = static_cast<int32_t>(size - 3);
  std::vector<uint8_t> output(static_cast<size_t>(outputBytes));
  if (sixteenBit) {
    DecodeBlock16(block, blockLength, output.data(), outputBytes, form);
  } else {
    DecodeBlock8(block, blockLength, reinterpret_cast<int8_t*>(output.data()), outputBytes, form);
  }
  return 0;
}
