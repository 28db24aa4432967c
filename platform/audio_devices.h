// The audio output devices of the platform, for the sound system's device list.
#pragma once

#include <cstdint>

// Called once per output device, in the platform's order. name is the device's description and
// also what opens it; null stands for the platform's default device, which is reported only
// when the platform names no device but can open its default one. Return 1 to go on, 0 to stop.
typedef int32_t (*PlatformAudioDeviceFound)(const char* name, void* context);

// Reports the output devices to found. Returns 1 when the platform's list was read (it may be
// empty: a machine without an audio system has no devices), 0 when reading it failed.
int32_t PlatformListAudioDevices(PlatformAudioDeviceFound found, void* context);
