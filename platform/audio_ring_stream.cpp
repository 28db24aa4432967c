// The calls of a stream that plays out of a ring in memory (platform/audio_ring.h) that do not
// depend on the device: the wait, the play position, locks and unlocks all work on the ring
// alone. The backends open, start, stop and close their devices themselves.
#include "platform/audio_ring.h"
#include "platform/audio_stream.h"

// The callback wakes the streaming thread at every boundary it crosses from the start.
int32_t PlatformArmAudioStream(PlatformAudioStream*, PlatformAudioFailure*) { return 1; }

PlatformAudioWake PlatformWaitAudioStream(PlatformAudioStream* stream) {
  return PlatformWaitAudioRing(PlatformAudioRingOf(stream));
}

int32_t PlatformGetAudioStreamPosition(PlatformAudioStream* stream, int32_t* playPosition,
                                       PlatformAudioFailure*) {
  *playPosition = PlatformAudioRingOf(stream)->playPosition.load(std::memory_order_acquire);
  return 1;
}

int32_t PlatformLockAudioStream(PlatformAudioStream* stream, int32_t offset, int32_t byteCount,
                                PlatformAudioPieces* pieces, PlatformAudioFailure*) {
  PlatformLockAudioRing(PlatformAudioRingOf(stream), offset, byteCount, pieces);
  return 1;
}

int32_t PlatformUnlockAudioStream(PlatformAudioStream* stream, const PlatformAudioPieces* pieces,
                                  PlatformAudioFailure*) {
  PlatformUnlockAudioRing(PlatformAudioRingOf(stream), pieces);
  return 1;
}
