// The page's one audio output: Web Audio's destination, which the browser routes to whatever
// the viewer listens on.
#include "platform/audio_devices.h"

int32_t PlatformListAudioDevices(PlatformAudioDeviceFound found, void* context) {
  found("Web Audio", nullptr, context);
  return 1;
}
