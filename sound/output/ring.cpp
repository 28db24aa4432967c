// The streaming driver's looping buffer: size arithmetic, playback and refill.
#include "sound/output/ring.h"

#include <algorithm>
#include <cstring>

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
  geometry.partCount = std::clamp(bufferMs / 100, 2, 16);
  // Unsigned: 400000 bytes per second x 10000 ms still fits in 32 bits.
  uint32_t bytes = static_cast<uint32_t>(format.bytesPerSecond) * static_cast<uint32_t>(bufferMs) /
                   (static_cast<uint32_t>(geometry.partCount) * 1000u);
  geometry.partSize = static_cast<int32_t>((bytes + 7u) & ~7u);
  geometry.bufferBytes = geometry.partSize * geometry.partCount;
  geometry.bufferSeconds =
      static_cast<float>(geometry.bufferBytes) / static_cast<float>(format.bytesPerSecond);
  return geometry;
}

void ResetRing(StreamRing* ring, uint8_t* bytes, const StreamGeometry& geometry, uint8_t silence) {
  ring->bytes = bytes;
  ring->bufferBytes = geometry.bufferBytes;
  ring->partSize = geometry.partSize;
  std::memset(bytes, silence, static_cast<size_t>(geometry.bufferBytes));
  ring->playPosition.store(0, std::memory_order_relaxed);
  ring->wakeups.store(0, std::memory_order_relaxed);
  ring->filledPosition.store(0, std::memory_order_release);
  ring->writePosition = 0;
}

static void WakeRefill(StreamRing* ring) {
  ring->wakeups.fetch_add(1, std::memory_order_release);
  ring->wakeups.notify_one();
}

void PlayFromRing(void* opaque, uint8_t* out, int32_t byteCount) {
  StreamRing* ring = static_cast<StreamRing*>(opaque);
  // Pairs with the refill's release: the bytes it mixed are visible before they are copied.
  ring->filledPosition.load(std::memory_order_acquire);
  int32_t position = ring->playPosition.load(std::memory_order_relaxed);
  // The ring is a whole number of parts, so its wrap is a part boundary too.
  bool crossed = (static_cast<int64_t>(position) + byteCount) / ring->partSize !=
                 position / ring->partSize;
  while (byteCount > 0) {
    int32_t piece = std::min(byteCount, ring->bufferBytes - position);
    std::memcpy(out, ring->bytes + position, static_cast<size_t>(piece));
    out += piece;
    byteCount -= piece;
    position += piece;
    if (position == ring->bufferBytes) position = 0;
  }
  // Release: the refill thread overwrites these bytes only after it has seen this position.
  ring->playPosition.store(position, std::memory_order_release);
  if (crossed) WakeRefill(ring);
}

int32_t RingCursor(const StreamRing* ring) {
  return ring->playPosition.load(std::memory_order_acquire) & ~7;
}

void RefillRing(StreamRing* ring, int32_t cursor, OutputMixFunction mix) {
  int32_t write = ring->writePosition;
  if (cursor > write) {
    mix(cursor - write, ring->bytes + write);
  } else if (cursor < write) {
    mix(ring->bufferBytes - write, ring->bytes + write);
    if (cursor > 0) mix(cursor, ring->bytes);
  }
  ring->writePosition = cursor;
  ring->filledPosition.store(cursor, std::memory_order_release);
}
