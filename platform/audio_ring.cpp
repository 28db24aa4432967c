// The looping buffer in memory: playback with part-boundary wake-ups, locks and unlocks, and
// the streaming thread's wait.
#include "platform/audio_ring.h"

#include <algorithm>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten/threading.h>

#include <cmath>
#endif

void PlatformResetAudioRing(PlatformAudioRing* ring, uint8_t* bytes, int32_t bufferBytes,
                            int32_t partSize) {
  ring->bytes = bytes;
  ring->bufferBytes = bufferBytes;
  ring->partSize = partSize;
  ring->playPosition.store(0, std::memory_order_relaxed);
  ring->wakeups.store(0, std::memory_order_relaxed);
  ring->wakeupsSeen = 0;
  ring->stopped.store(false, std::memory_order_relaxed);
  ring->filledPosition.store(0, std::memory_order_release);
}

static void WakeStreamingThread(PlatformAudioRing* ring) {
  ring->wakeups.fetch_add(1, std::memory_order_release);
#ifdef __EMSCRIPTEN__
  emscripten_futex_wake(&ring->wakeups, 1);
#else
  ring->wakeups.notify_one();
#endif
}

void PlatformPlayFromAudioRing(void* opaque, uint8_t* out, int32_t byteCount) {
  PlatformAudioRing* ring = static_cast<PlatformAudioRing*>(opaque);
  // Pairs with the unlock's release: the bytes written there are visible before they are copied.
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
  // Release: the streaming thread overwrites these bytes only after it has seen this position.
  ring->playPosition.store(position, std::memory_order_release);
  if (crossed) WakeStreamingThread(ring);
}

void PlatformLockAudioRing(const PlatformAudioRing* ring, int32_t offset, int32_t byteCount,
                           PlatformAudioPieces* pieces) {
  int32_t tail = ring->bufferBytes - offset;
  pieces->first = ring->bytes + offset;
  pieces->firstBytes = std::min(byteCount, tail);
  bool wraps = byteCount > tail;
  pieces->second = wraps ? ring->bytes : nullptr;
  pieces->secondBytes = wraps ? byteCount - tail : 0;
}

void PlatformUnlockAudioRing(PlatformAudioRing* ring, const PlatformAudioPieces* pieces) {
  int32_t end = pieces->second ? pieces->secondBytes
                               : static_cast<int32_t>(pieces->first - ring->bytes) +
                                     pieces->firstBytes;
  ring->filledPosition.store(end, std::memory_order_release);
}

// In a browser the callback is the page's sound processor, which counts the wake-up and wakes
// the thread on the count's own word (Atomics.notify); the standard library's wait there
// watches a table of its own, which only its own notify changes.
static void WaitForWakeup(PlatformAudioRing* ring) {
#ifdef __EMSCRIPTEN__
  while (ring->wakeups.load(std::memory_order_acquire) == ring->wakeupsSeen) {
    emscripten_futex_wait(&ring->wakeups, ring->wakeupsSeen, INFINITY);
  }
#else
  ring->wakeups.wait(ring->wakeupsSeen, std::memory_order_acquire);
#endif
}

PlatformAudioWake PlatformWaitAudioRing(PlatformAudioRing* ring) {
  WaitForWakeup(ring);
  ring->wakeupsSeen = ring->wakeups.load(std::memory_order_acquire);
  if (ring->stopped.load(std::memory_order_acquire)) return PLATFORM_AUDIO_STOPPED;
  return PLATFORM_AUDIO_PART;
}

void PlatformStopAudioRing(PlatformAudioRing* ring) {
  ring->stopped.store(true, std::memory_order_release);
  WakeStreamingThread(ring);
}
