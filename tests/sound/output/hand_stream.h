// A looping buffer in memory, the one the Linux backend plays, driven by hand: pulls of a chosen
// size and, after each pull that crossed a part boundary, the refill the streaming driver makes
// at a wake-up: lock what was played since the last one, mix into it, unlock.
#pragma once

#include <cstdint>

#include "platform/audio_ring.h"
#include "sound/output/drivers.h"
#include "sound/output/ring.h"

struct HandStream {
  HandStream(uint8_t* bytes, const StreamGeometry& geometry) {
    PlatformResetAudioRing(&ring, bytes, geometry.bufferBytes, geometry.partSize);
  }

  void Pull(uint8_t* out, int32_t byteCount, OutputMixFunction mix) {
    PlatformPlayFromAudioRing(&ring, out, byteCount);
    if (ring.wakeups.load() == seen) return;
    seen = ring.wakeups.load();
    Refill(RefillCursor(ring.playPosition.load()), mix);
  }

  void Refill(int32_t cursor, OutputMixFunction mix) {
    int32_t length = PlayedSince(writePosition, cursor, ring.bufferBytes);
    if (length > 0) {
      PlatformAudioPieces pieces{};
      PlatformLockAudioRing(&ring, writePosition, length, &pieces);
      mix(pieces.firstBytes, pieces.first);
      if (pieces.second) mix(pieces.secondBytes, pieces.second);
      PlatformUnlockAudioRing(&ring, &pieces);
    }
    writePosition = cursor;
  }

  PlatformAudioRing ring;
  int32_t writePosition = 0;
  uint32_t seen = 0;
};
