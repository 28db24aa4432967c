// Block decoders for compressed IT samples: a bit reader bounded by the block's bytes, and the
// 8-bit and 16-bit delta codes with their in-band width changes.
#include "sound/it_decompress.h"

namespace {

// Bits are taken least significant first from consecutive bytes; a w-bit field has its first
// bit as its least significant one. Bytes past the block's end read as zero.
struct BitReader {
  const uint8_t* data;
  int32_t length;    // bytes available at data
  int32_t next;      // index of the next unread byte
  uint64_t pending;  // bits read from bytes but not yet taken, first bit lowest
  int32_t pendingCount;
};

uint32_t ReadBits(BitReader& reader, int32_t width) {
  while (reader.pendingCount < width) {
    uint64_t byte = 0;
    if (reader.next < reader.length) byte = reader.data[reader.next++];
    reader.pending |= byte << reader.pendingCount;
    reader.pendingCount += 8;
  }
  uint32_t value = static_cast<uint32_t>(reader.pending) & ((1u << width) - 1);
  reader.pending >>= width;
  reader.pendingCount -= width;
  return value;
}

int32_t SignExtend(uint32_t value, int32_t width) {
  return static_cast<int32_t>(value << (32 - width)) >> (32 - width);
}

// A change never selects the width in force, so the code for it is free for the next one up.
int32_t ChangedWidth(int32_t coded, int32_t width) { return coded >= width ? coded + 1 : coded; }

// The running sums of one block. For the 2.14 form the output is the first sum; for the 2.15
// form the first sum is itself a delta and the output is the sum of those.
struct Integrator {
  uint32_t first;
  uint32_t second;
  ITDeltaForm form;
};

uint32_t Integrate(Integrator& sums, int32_t delta) {
  sums.first += static_cast<uint32_t>(delta);
  if (sums.form == IT_DELTA_ONCE) return sums.first;
  sums.second += sums.first;
  return sums.second;
}

constexpr int32_t kWidestCode8 = 9;
constexpr int32_t kWidestCode16 = 17;
constexpr int32_t kEndedWidth = 0;  // the code named an impossible width: only zero deltas follow

// Reads fields until one yields a delta, following width changes on the way.
int32_t NextDelta8(BitReader& reader, int32_t& width) {
  while (width != kEndedWidth) {
    uint32_t value = ReadBits(reader, width);
    int32_t coded = 0;
    if (width <= 6) {
      if (value != 1u << (width - 1)) return SignExtend(value, width);
      coded = static_cast<int32_t>(ReadBits(reader, 3)) + 1;
    } else if (width <= 8) {
      uint32_t base = (0xFFu >> (9 - width)) - 4;
      if (value <= base || value > base + 8) return SignExtend(value, width);
      coded = static_cast<int32_t>(value - base);
    } else {
      if (!(value & 0x100)) return static_cast<int32_t>(value & 0xFF);
      coded = static_cast<int32_t>(value & 0xFF) + 1;
    }
    width = ChangedWidth(coded, width);
    if (width > kWidestCode8) width = kEndedWidth;
  }
  return 0;
}

int32_t NextDelta16(BitReader& reader, int32_t& width) {
  while (width != kEndedWidth) {
    uint32_t value = ReadBits(reader, width);
    int32_t coded = 0;
    if (width <= 6) {
      if (value != 1u << (width - 1)) return SignExtend(value, width);
      coded = static_cast<int32_t>(ReadBits(reader, 4)) + 1;
    } else if (width <= 16) {
      uint32_t base = (0xFFFFu >> (17 - width)) - 8;
      if (value <= base || value > base + 16) return SignExtend(value, width);
      coded = static_cast<int32_t>(value - base);
    } else {
      if (!(value & 0x10000)) return static_cast<int32_t>(value & 0xFFFF);
      coded = static_cast<int32_t>(value & 0xFF) + 1;
    }
    width = ChangedWidth(coded, width);
    if (width > kWidestCode16) width = kEndedWidth;
  }
  return 0;
}

}  // namespace

void DecodeBlock8(const uint8_t* source, int32_t sourceLength, int8_t* destination, int32_t count,
                  ITDeltaForm form) {
  BitReader reader{source, sourceLength, 0, 0, 0};
  Integrator sums{0, 0, form};
  int32_t width = kWidestCode8;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t value = Integrate(sums, NextDelta8(reader, width));
    destination[i] = static_cast<int8_t>(static_cast<uint8_t>(value));
  }
}

void DecodeBlock16(const uint8_t* source, int32_t sourceLength, uint8_t* destination,
                   int32_t byteCount, ITDeltaForm form) {
  BitReader reader{source, sourceLength, 0, 0, 0};
  Integrator sums{0, 0, form};
  int32_t width = kWidestCode16;
  for (int32_t i = 0; i < byteCount / 2; ++i) {
    uint32_t value = Integrate(sums, NextDelta16(reader, width));
    destination[2 * i] = static_cast<uint8_t>(value);
    destination[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
}
