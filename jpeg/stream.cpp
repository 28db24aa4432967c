// The byte and marker readers over the source, which the marker parser (decoder.cpp) and the
// scan decoder (scan.cpp) both read through.
#include <algorithm>

#include "jpeg/decoder_internal.h"

uint8_t ReadByte(JpegDecoder& decoder) {
  if (decoder.position >= decoder.source.length) {
    JpegLog.Print("Error - JPEG decoder has gone past end of file\n");
    return 0;
  }
  return decoder.source.data[decoder.position++];
}

int32_t ReadWord(JpegDecoder& decoder) {
  const int32_t high = ReadByte(decoder);
  return high << 8 | ReadByte(decoder);
}

void UnreadByte(JpegDecoder& decoder) {
  decoder.position--;
}

// Skipped bytes are not read, so they print nothing. Stopping at the end is the same as going
// past it: the next read prints the past-end text either way, and the position cannot overflow.
void SkipBytes(JpegDecoder& decoder, int32_t count) {
  decoder.position = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(decoder.position) + count, decoder.source.length));
}

bool ReadMarker(JpegDecoder& decoder, int32_t& code) {
  const uint8_t first = ReadByte(decoder);
  if (first != 0xFF) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - expected byte 0xFF, found 0x%02X\n", first);
  }
  code = ReadByte(decoder);
  return true;
}

// A byte of a table segment. Past the end a table segment would read zero-filled tables for
// ever, so there the segment fails at once (ReadByte has printed the past-end text).
bool ReadTableByte(JpegDecoder& decoder, uint8_t& value, const char* segmentName) {
  const bool inside = decoder.position < decoder.source.length;
  value = ReadByte(decoder);
  if (!inside) {
    JpegLog.Print("Error - %s segment runs past the end of the file\n", segmentName);
    JpegLog.SetError(JPEG_MALFORMED);
  }
  return inside;
}
