// The front door's drivers, for white-box tests: which driver KSS_Init starts for "No Sound"
// (device 0) and which one for the listed devices 1.. (that driver also lists them), and the
// device list KSS_EnumerateDevices built. Internal to the sound system; tools outside it mix
// through sound/api.h.
#pragma once

#include "sound/output/devices.h"
#include "sound/output/drivers.h"

// Null puts back the silent driver, the streaming driver. Call it while no driver runs, before
// KSS_EnumerateDevices: a test installs recording drivers, or kNullDriver for both places and
// then mixes by calling KSS_Mix itself.
void InstallOutputDrivers(const OutputDriver* noSound, const OutputDriver* devices);

extern DeviceEntry* deviceList;  // null when there are none
