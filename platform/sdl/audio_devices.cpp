// The output devices of SDL's audio subsystem, which is started for the listing and stopped
// again (SDL counts these starts, so an output stream opened elsewhere is not disturbed).
#include "platform/audio_devices.h"

#include <SDL.h>

namespace {

// Some audio systems name no devices yet play through their default one: open it briefly to
// find out whether it exists.
bool CanOpenDefaultDevice() {
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 1024;
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) return false;
  SDL_CloseAudioDevice(device);
  return true;
}

int32_t ReportDevices(PlatformAudioDeviceFound found, void* context) {
  int count = SDL_GetNumAudioDevices(0);  // -1: the system cannot name its devices
  int named = 0;
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (!name) continue;
    ++named;
    if (!found(name, name, context)) return 1;
  }
  if (named == 0 && CanOpenDefaultDevice()) found(nullptr, nullptr, context);
  return 1;
}

}  // namespace

int32_t PlatformListAudioDevices(PlatformAudioDeviceFound found, void* context) {
  // Without a working audio system there is nothing to list; that is a machine without
  // devices, on which the silent device still plays the show.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
  int32_t result = ReportDevices(found, context);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return result;
}
