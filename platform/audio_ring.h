// A looping buffer in memory, for backends whose device pulls its bytes through a callback
// instead of playing a buffer of its own (SDL): the callback plays the ring from its play
// position and counts the part boundaries it crosses; the owner's streaming thread locks and
// rewrites what was played. Nothing here touches the platform, so the wrap logic can be driven
// by hand. The calls of platform/audio_stream.h that are the same for every such backend are
// platform/audio_ring_stream.cpp's.
//
// The callback and the streaming thread never touch the same bytes: the refill stays behind the
// play position, and the callback reaches what was refilled only one buffer length later. A
// streaming thread held up for longer than that lets the ring play stale bytes again, as any
// looping buffer would.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio_stream.h"

struct PlatformAudioRing {
  uint8_t* bytes;       // bufferBytes of them, owned by the backend
  int32_t bufferBytes;  // a whole number of parts
  int32_t partSize;     // bytes between wake-ups
  // Offset the callback plays next, 0..bufferBytes - 1. Written by the callback only.
  std::atomic<int32_t> playPosition;
  // Bumped (and waited on) each time playback crosses a part boundary.
  std::atomic<uint32_t> wakeups;
  // Published at every unlock, so that the callback sees the bytes written before it.
  std::atomic<int32_t> filledPosition;
  uint32_t wakeupsSeen;       // by the streaming thread, in PlatformWaitAudioRing
  std::atomic<bool> stopped;  // set by PlatformStopAudioRing
};

// Puts the play position at the start of bytes (bufferBytes of them), with no wake-up counted
// or seen, not stopped. The bytes are left as they are.
void PlatformResetAudioRing(PlatformAudioRing* ring, uint8_t* bytes, int32_t bufferBytes,
                            int32_t partSize);

// The audio callback: copies byteCount bytes out of the ring from the play position, wrapping at
// its end, advances the play position, and wakes the streaming thread when a part boundary was
// crossed. Never blocks, locks or allocates.
void PlatformPlayFromAudioRing(void* ring, uint8_t* out, int32_t byteCount);

// The pieces of byteCount bytes from offset: one, or the tail and then the head on a wrap.
void PlatformLockAudioRing(const PlatformAudioRing* ring, int32_t offset, int32_t byteCount,
                           PlatformAudioPieces* pieces);
// Publishes what was written into the pieces to the callback.
void PlatformUnlockAudioRing(PlatformAudioRing* ring, const PlatformAudioPieces* pieces);

// The streaming thread's wait: returns once a wake-up came since the last return (or the reset),
// PLATFORM_AUDIO_STOPPED once the ring was stopped. Counted from the reset, not from whenever
// the thread got going, so a wake-up (or a stop) that came first is not missed.
PlatformAudioWake PlatformWaitAudioRing(PlatformAudioRing* ring);
// Marks the ring stopped and wakes the streaming thread. The backend stops its device first, so
// that no callback plays from the ring any more.
void PlatformStopAudioRing(PlatformAudioRing* ring);

// ---------------------------------------------------------------------------------------------
// Streams that play out of a ring

// Where a stream's ring is, for the backends that play out of one (SDL, the page): each of them
// defines it, and platform/audio_ring_stream.cpp serves the rest of their streams through it.
PlatformAudioRing* PlatformAudioRingOf(PlatformAudioStream* stream);
