// Audio output streams.
//
// A stream pulls bytes from its owner's callback, on the platform's own audio thread, at the pace
// the device plays them. The owner keeps whatever buffer it streams from; the platform converts
// to the device's native format by itself when the device cannot take ours.
#pragma once

#include <cstdint>

struct PlatformAudioStream;

// Called on the platform's audio thread whenever the device needs byteCount more bytes (whole
// frames). It must not block, take a lock another thread may hold, or allocate.
typedef void (*PlatformAudioPull)(void* user, uint8_t* out, int32_t byteCount);

struct PlatformAudioFormat {
  int32_t frequency;      // frames per second
  int32_t channels;       // 1, or 2 interleaved left then right
  int32_t bitsPerSample;  // 8 (unsigned, 128 = silence) or 16 (signed little-endian)
  int32_t framesPerPull;  // frames the device asks for at a time, a power of two
};

// Which platform call failed and why, for the owner's warning text. The texts stay valid until
// the next failure.
struct PlatformAudioFailure {
  const char* call;    // "SDL_OpenAudioDevice()"
  const char* reason;  // the platform's own explanation
};

// Opens deviceName (null: the default output device) paused. Returns the stream, or null with
// *failure filled in.
PlatformAudioStream* PlatformOpenAudioStream(const char* deviceName,
                                             const PlatformAudioFormat* format,
                                             PlatformAudioPull pull, void* user,
                                             PlatformAudioFailure* failure);

// Starts pulling.
void PlatformStartAudioStream(PlatformAudioStream* stream);

// Stops pulling: when it returns, the pull callback is not running and is not called again.
void PlatformStopAudioStream(PlatformAudioStream* stream);

// Stops the stream if it still runs and closes its device.
void PlatformCloseAudioStream(PlatformAudioStream* stream);
