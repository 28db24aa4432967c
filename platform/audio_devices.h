// The audio output devices of the platform, for the sound system's device list.
#pragma once

#include <cstdint>

// Called once per output device, in the platform's order. description is the device's own
// text; openName is what opens it (platform/audio_stream.h), null for the platform's default
// device. A default device that the platform does not describe (it plays through one without
// naming any) comes with a null description. Return 1 to go on, 0 to stop.
typedef int32_t (*PlatformAudioDeviceFound)(const char* description, const char* openName,
                                            void* context);

// Reports the output devices to found. Returns 1 when the platform's list was read (it may be
// empty: a machine without an audio system has no devices), 0 when reading it failed.
int32_t PlatformListAudioDevices(PlatformAudioDeviceFound found, void* context);
