// Decoders for block-compressed IT sample data: a delta code whose bit width changes in-band.
//
// The loader splits a compressed sample into blocks (a 16-bit little-endian count of compressed
// bytes, then those bytes) and hands each block's bytes to one of these. A block decodes into
// at most 0x8000 bytes of output; accumulator and bit width restart with every block.
//
// Neither decoder reads past sourceLength bytes. Bits missing at the end of a damaged block read
// as zero, which codes zero deltas; a width change to a width the code cannot have ends the
// block's code, and the rest of the block is zero deltas too. Both always write the full output.
#pragma once

#include <cstdint>

enum ITDeltaForm : int32_t {
  IT_DELTA_ONCE = 0,   // the 2.14 form: decoded values are the sample deltas
  IT_DELTA_TWICE = 1,  // the 2.15 form: decoded values are deltas of the deltas
};

// Decodes count signed 8-bit samples (0..0x8000) into destination.
void DecodeBlock8(const uint8_t* source, int32_t sourceLength, int8_t* destination, int32_t count,
                  ITDeltaForm form);

// Decodes byteCount / 2 signed 16-bit samples (at most 0x4000) into destination as
// little-endian bytes. The count is in bytes of output, as a block's size is.
void DecodeBlock16(const uint8_t* source, int32_t sourceLength, uint8_t* destination,
                   int32_t byteCount, ITDeltaForm form);
