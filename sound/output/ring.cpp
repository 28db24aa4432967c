// The streaming driver's looping buffer: size arithmetic and the span of a refill.
#include "sound/output/ring.h"

#include <algorithm>

// The later functions do no range checks of their own, so StartStreamingDriver calls this first.
// With bufferMs at least 200, the part size and the byte rate cannot come out as zero.
int32_t StreamParametersValid(int32_t frequency, int32_t format, int32_t bufferMs) {
  return frequency >= 1024 && frequency <= 100000 && format >= 0 && format <= 3 &&
         bufferMs >= 200 && bufferMs <= 10000;
}

StreamFormat StreamFormatOf(int32_t format, int32_t frequency) {
  StreamFormat pcm;
  pcm.channels = (format & 2) ? 2 : 1;
  pcm.bitsPerSample = (format & 1) ? 16 : 8;
  pcm.blockAlign = pcm.channels * pcm.bitsPerSample / 8;
  pcm.bytesPerSecond = pcm.blockAlign * frequency;
  pcm.silence = (format & 1) ? 0 : 128;
  return pcm;
}

StreamGeometry StreamGeometryOf(const StreamFormat& format, int32_t bufferMs) {
  StreamGeometry geometry;
  // One part per 100 ms, within 2 to 16: 500 ms gives 5 parts, 2000 ms gives 16 parts of 125 ms.
  geometry.partCount = std::clamp(bufferMs / 100, 2, 16);
  // Unsigned: 400000 bytes per second x 10000 ms still fits in 32 bits.
  uint32_t bytes = static_cast<uint32_t>(format.bytesPerSecond) * static_cast<uint32_t>(bufferMs) /
                   (static_cast<uint32_t>(geometry.partCount) * 1000u);
  // Rounded up to 8 so that the wrap falls on a RefillCursor step: 22050 Hz 8-bit mono at 500 ms
  // gives 2205, stored as 2208.
  geometry.partSize = static_cast<int32_t>((bytes + 7u) & ~7u);
  geometry.bufferBytes = geometry.partSize * geometry.partCount;
  geometry.bufferSeconds =
      static_cast<float>(geometry.bufferBytes) / static_cast<float>(format.bytesPerSecond);
  return geometry;
}

int32_t PlayedSince(int32_t writePosition, int32_t cursor, int32_t bufferBytes) {
  if (cursor >= writePosition) return cursor - writePosition;
  // With 96 bytes, writePosition 80 and cursor 16, the span is 32.
  return cursor + bufferBytes - writePosition;
}
