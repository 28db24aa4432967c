// Audio output through a looping buffer.
//
// The device plays the buffer over and over from its start while its owner rewrites, in place,
// the bytes already played. The buffer is partCount parts of partSize bytes; each time playback
// crosses a part boundary the owner's streaming thread, waiting in PlatformWaitAudioStream,
// wakes up, reads the play position and refills what was played since its last wake-up.
// Offsets are bytes from the buffer's start.
//
// Threads: one thread opens, starts, stops and closes a stream; one streaming thread waits on
// it, reads its position and locks and unlocks it. The device may play from a thread of its own.
//
// Failures name the platform call for the owner's texts, as "<call> failed (<reason>)" or,
// without a reason, "<call> failed".
#pragma once

#include <cstdint>

struct PlatformAudioStream;
struct PlatformWindow;

struct PlatformAudioFormat {
  int32_t frequency;      // frames per second
  int32_t channels;       // 1, or 2 interleaved left then right
  int32_t bitsPerSample;  // 8 (unsigned, 128 = silence) or 16 (signed little-endian)
};

struct PlatformAudioFailure {
  const char* call;    // "DirectSoundCreate()", "SDL_OpenAudioDevice()"
  const char* reason;  // the platform's name or text for the error; null when it gives none
};

// Where a locked span of the buffer lies: in one piece, or as the buffer's tail and then its
// head when the span wraps.
struct PlatformAudioPieces {
  uint8_t* first;
  int32_t firstBytes;
  uint8_t* second;  // null when the span does not wrap
  int32_t secondBytes;
};

// What woke the streaming thread.
enum PlatformAudioWake : int32_t {
  PLATFORM_AUDIO_PART,         // playback crossed a part boundary
  PLATFORM_AUDIO_STOPPED,      // the stream was stopped
  PLATFORM_AUDIO_WAIT_FAILED,  // the wait itself failed
  PLATFORM_AUDIO_WAKE_UNKNOWN  // anything else the platform answered
};

// Opens the output device openName (null: the default device) for window, the application's
// window that the device is shared with. Returns the stream, or null with *failure filled in.
PlatformAudioStream* PlatformOpenAudioStream(const char* openName, PlatformWindow* window,
                                             PlatformAudioFailure* failure);

// Makes the looping buffer of partCount x partSize bytes in format and sets the device's output
// to that format; nothing plays yet. partSize is a multiple of the frame size. Returns 1, or 0
// with *failure filled in.
int32_t PlatformCreateAudioBuffer(PlatformAudioStream* stream, const PlatformAudioFormat* format,
                                  int32_t partSize, int32_t partCount,
                                  PlatformAudioFailure* failure);

// Asks for the wake-ups: one at the end of every part and one when playback stops.
int32_t PlatformArmAudioStream(PlatformAudioStream* stream, PlatformAudioFailure* failure);

// Starts looping playback from the buffer's start.
int32_t PlatformPlayAudioStream(PlatformAudioStream* stream, PlatformAudioFailure* failure);

// Waits, without a time-out, for the next wake-up. Wake-ups that came while nobody waited count
// as one.
PlatformAudioWake PlatformWaitAudioStream(PlatformAudioStream* stream);

// The offset the device plays next, in *playPosition.
int32_t PlatformGetAudioStreamPosition(PlatformAudioStream* stream, int32_t* playPosition,
                                       PlatformAudioFailure* failure);

// Makes byteCount bytes from offset writable; a span past the buffer's end wraps to its start.
int32_t PlatformLockAudioStream(PlatformAudioStream* stream, int32_t offset, int32_t byteCount,
                                PlatformAudioPieces* pieces, PlatformAudioFailure* failure);
// Hands the pieces back to the device, which plays what was written there from then on.
int32_t PlatformUnlockAudioStream(PlatformAudioStream* stream, const PlatformAudioPieces* pieces,
                                  PlatformAudioFailure* failure);

// Stops playback. The streaming thread, waiting or about to wait, wakes with
// PLATFORM_AUDIO_STOPPED.
int32_t PlatformStopAudioStream(PlatformAudioStream* stream, PlatformAudioFailure* failure);

// Releases the buffer and the device. No thread may use the stream any more.
void PlatformCloseAudioStream(PlatformAudioStream* stream);
