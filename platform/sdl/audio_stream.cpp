// Audio output streams over SDL2's audio devices.
//
// Each open stream holds one reference on SDL's audio subsystem, so streams and the device
// enumeration can come and go in any order.
#include "platform/audio_stream.h"

#include <SDL.h>

#include <cstdio>
#include <new>

struct PlatformAudioStream {
  SDL_AudioDeviceID device;
  PlatformAudioPull pull;
  void* user;
};

// SDL keeps its error text per thread and overwrites it on the next failure; the caller may
// show ours later, so keep a copy.
static char failureReason[256];

static void RecordFailure(PlatformAudioFailure* failure, const char* call, const char* reason) {
  std::snprintf(failureReason, sizeof failureReason, "%s", reason);
  failure->call = call;
  failure->reason = failureReason;
}

static void SDLCALL PullFromOwner(void* userdata, Uint8* out, int length) {
  PlatformAudioStream* stream = static_cast<PlatformAudioStream*>(userdata);
  stream->pull(stream->user, out, length);
}

static SDL_AudioSpec SpecOf(const PlatformAudioFormat* format, PlatformAudioStream* stream) {
  SDL_AudioSpec spec{};
  spec.freq = format->frequency;
  spec.format = format->bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
  spec.channels = static_cast<Uint8>(format->channels);
  spec.samples = static_cast<Uint16>(format->framesPerPull);
  spec.callback = PullFromOwner;
  spec.userdata = stream;
  return spec;
}

PlatformAudioStream* PlatformOpenAudioStream(const char* deviceName,
                                             const PlatformAudioFormat* format,
                                             PlatformAudioPull pull, void* user,
                                             PlatformAudioFailure* failure) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    RecordFailure(failure, "SDL_InitSubSystem()", SDL_GetError());
    return nullptr;
  }
  PlatformAudioStream* stream = new (std::nothrow) PlatformAudioStream{0, pull, user};
  if (!stream) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    RecordFailure(failure, "SDL_OpenAudioDevice()", "Out of memory");
    return nullptr;
  }
  SDL_AudioSpec wanted = SpecOf(format, stream);
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts to whatever the device really takes, so the callback
  // always sees our format.
  stream->device = SDL_OpenAudioDevice(deviceName, 0, &wanted, &obtained, 0);
  if (stream->device == 0) {
    RecordFailure(failure, "SDL_OpenAudioDevice()", SDL_GetError());
    delete stream;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return stream;
}

void PlatformStartAudioStream(PlatformAudioStream* stream) { SDL_PauseAudioDevice(stream->device, 0); }

// Pausing takes the device lock, which SDL holds for the whole callback: once it returns, the
// callback has finished and will not be called while paused.
void PlatformStopAudioStream(PlatformAudioStream* stream) { SDL_PauseAudioDevice(stream->device, 1); }

void PlatformCloseAudioStream(PlatformAudioStream* stream) {
  SDL_CloseAudioDevice(stream->device);
  delete stream;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
