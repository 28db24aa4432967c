// The streaming driver's looping buffer: its size arithmetic, the playing side that the audio
// callback runs, and the refilling side that the driver's refill thread runs. Nothing here
// touches the platform, so the wrap logic can be driven by hand.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/output/mix_hook.h"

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

// Shared by the audio callback (which plays it) and the refill thread (which writes the bytes
// played since its last wake-up). They never touch the same bytes: the refill stays behind the
// play position, and the callback reaches what was refilled only one buffer length later. A
// refill thread held up for longer than that lets the ring play stale bytes again, as any
// looping buffer would.
struct StreamRing {
  uint8_t* bytes;       // bufferBytes of them, owned by the driver
  int32_t bufferBytes;  // a multiple of 8
  int32_t partSize;     // bytes between wake-ups
  // Offset the callback plays next, 0..bufferBytes - 1. Written by the callback only.
  std::atomic<int32_t> playPosition;
  // Bumped (and waited on) each time playback crosses a part boundary.
  std::atomic<uint32_t> wakeups;
  // Published by the refill thread after each refill, so the callback sees the mixed bytes.
  std::atomic<int32_t> filledPosition;
  // Offset up to which the ring has been refilled. Refill thread only.
  int32_t writePosition;
};

// Fills the ring with silence and puts both positions at its start.
void ResetRing(StreamRing* ring, uint8_t* bytes, const StreamGeometry& geometry, uint8_t silence);

// The audio callback: copies byteCount bytes out of the ring from the play position, wrapping at
// its end, advances the play position, and wakes the refill thread when a part boundary was
// crossed. Never blocks, locks or allocates.
void PlayFromRing(void* ring, uint8_t* out, int32_t byteCount);

// The play position rounded down to a multiple of 8, so no frame is split between two fills.
int32_t RingCursor(const StreamRing* ring);

// Mixes the bytes from writePosition up to cursor straight into the ring: one piece, or the tail
// and then the head when the cursor has wrapped; nothing when they are equal. The ring is never
// cleared first, so a mixer in feedback mode hears what was written one buffer length earlier.
void RefillRing(StreamRing* ring, int32_t cursor, OutputMixFunction mix);
