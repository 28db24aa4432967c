// The streaming driver's looping buffer: size arithmetic and the span of a refill.
#include "sound/output/ring.h"

#include <algorithm>

#include "sound/codes/codes.h"

int32_t StreamParametersValid(int32_t frequency, int32_t format, int32_t bufferMs) {
  return frequency >= 1024 && frequency <= 100000 && format >= KSS_FORMAT_8BIT_MONO &&
         format <= KSS_FORMAT_16BIT_STEREO && bufferMs >= 200 && bufferMs <= 10000;
}

StreamFormat StreamFormatOf(int32_t format, int32_t frequency) {
  const kss::FormatLayout layout = kss::DecodeFormat(format);
  StreamFormat pcm;
  pcm.channels = layout.channels;
  pcm.bitsPerSample = layout.bitsPerSample;
  pcm.blockAlign = layout.frameBytes;
  pcm.bytesPerSecond = pcm.blockAlign * frequency;
  pcm.silence = layout.silence;
  return pcm;
}

StreamGeometry StreamGeometryOf(const StreamFormat& format, int32_t bufferMs) {
  StreamGeometry geometry;
  // Whole hundreds of milliseconds, so 250 ms gives 2 parts and 1600 ms or more gives 16; longer
  // buffers get longer parts instead.
  geometry.partCount = std::clamp(bufferMs / 100, 2, 16);
  // Unsigned: 400000 bytes per second x 10000 ms still fits in 32 bits.
  uint32_t bytes = static_cast<uint32_t>(format.bytesPerSecond) * static_cast<uint32_t>(bufferMs) /
                   (static_cast<uint32_t>(geometry.partCount) * 1000u);
  // Rounded up to a multiple of 8, so the buffer's end falls on the same grid as RefillCursor's
  // positions: 22050 Hz 8-bit mono at 1000 ms gives 2205, then 2208.
  geometry.partSize = static_cast<int32_t>((bytes + 7u) & ~7u);
  geometry.bufferBytes = geometry.partSize * geometry.partCount;
  // Taken from the rounded size, since StopStreamingDriver sleeps this long.
  geometry.bufferSeconds =
      static_cast<float>(geometry.bufferBytes) / static_cast<float>(format.bytesPerSecond);
  return geometry;
}

int32_t PlayedSince(int32_t writePosition, int32_t cursor, int32_t bufferBytes) {
  // Equal positions count as nothing played, so a full lap between wake-ups looks like none.
  if (cursor >= writePosition) return cursor - writePosition;
  // Wrapped: from 22000 to 80 in 22080 bytes is 160.
  return cursor + bufferBytes - writePosition;
}
