// What the parts of the decoder share: the byte and marker readers (stream.cpp), which the
// marker parser (decoder.cpp) and the scan decoder (scan.cpp) read through, and the scan
// decoder, which the parser calls. Not for clients: they use jpeg/jpeg.h.
#pragma once

#include <cstdint>

#include "jpeg/jpeg.h"

// Error categories of JpegLog.lastError.
enum : int32_t {
  JPEG_OUT_OF_MEMORY = 1,
  JPEG_MALFORMED = 3,
  JPEG_UNSUPPORTED = 4,
};

// The next byte of the source, or 0 (with the past-end text) at or beyond its end; the
// position then stays where it is, and decoding goes on with zeros until some check fails.
uint8_t ReadByte(JpegDecoder& decoder);

// Two bytes, most significant first.
int32_t ReadWord(JpegDecoder& decoder);

// Steps back over the byte just read.
void UnreadByte(JpegDecoder& decoder);

// Moves on count bytes without reading them, stopping at the end of the source.
void SkipBytes(JpegDecoder& decoder, int32_t count);

// A 0xFF byte and the code after it. Fill bytes are not skipped: a second 0xFF is the code.
bool ReadMarker(JpegDecoder& decoder, int32_t& code);

// A byte of a table segment; false (with the texts) when it lay past the end of the source.
bool ReadTableByte(JpegDecoder& decoder, uint8_t& value, const char* segmentName);

// Checks the frame's sampling factors, decodes the entropy-coded data of one interleaved scan
// into fresh component planes and leaves the position behind its last byte.
bool DecodeScan(JpegDecoder& decoder);

// Converts the planes of the last scan into image, which is decoder.width x decoder.height.
void ConvertToRgb(const JpegDecoder& decoder, RgbImage& image);

// Dequantises one block of zig-zag ordered coefficients, transforms it back to 8 x 8
// samples (rows top to bottom) and level-shifts them into 0..255.
void TransformBlock(const int32_t coefficients[64], const uint8_t quant[64], uint8_t samples[64]);

// Frees the component planes of the last scan (scan.cpp allocates them).
void ReleasePlanes(JpegDecoder& decoder);
