// The streaming driver's looping buffer: its size arithmetic and what one wake-up refills.
// Nothing here touches the platform.
#pragma once

#include <cstdint>

// The PCM layout of an output format code.
struct StreamFormat {
  int32_t channels;        // 1 or 2
  int32_t bitsPerSample;   // 8 or 16
  int32_t blockAlign;      // bytes per frame: 1, 2, 2, 4
  int32_t bytesPerSecond;  // blockAlign x frequency
  uint8_t silence;         // 128 for 8-bit, 0 for 16-bit
};

struct StreamGeometry {
  int32_t partCount;    // 2..16
  int32_t partSize;     // bytes per part, a multiple of 8
  int32_t bufferBytes;  // partSize x partCount
  float bufferSeconds;  // bufferBytes / bytes per second
};

// 1 when frequency is 1024..100000 Hz, format 0..3 and bufferMs 200..10000.
int32_t StreamParametersValid(int32_t frequency, int32_t format, int32_t bufferMs);

// Only for parameters StreamParametersValid accepts.
StreamFormat StreamFormatOf(int32_t format, int32_t frequency);
StreamGeometry StreamGeometryOf(const StreamFormat& format, int32_t bufferMs);

// The play position as a wake-up uses it: rounded down to a multiple of 8, so that no frame of
// any format is split between two refills.
constexpr int32_t RefillCursor(int32_t playPosition) { return playPosition & ~7; }

// The bytes a wake-up refills: those played from writePosition up to cursor, wrapping at the
// buffer's end when the cursor is behind; none when the two are equal.
int32_t PlayedSince(int32_t writePosition, int32_t cursor, int32_t bufferBytes);
