// PLACEHOLDER until the front door lands: lets everything link. Delete this file then.
#include "sound/kss.h"
#include "sound/output/devices.h"

DeviceEntry* deviceList = nullptr;

int32_t KSS_EnumerateDevices() { return 0; }
int32_t KSS_GetDeviceCount() { return -1; }
const char* KSS_GetDeviceName(int32_t) { return KSS_ErrorText[32]; }
int32_t KSS_GetDefaultDevice() { return 0; }
int32_t KSS_SetDevice(int32_t) { return 0; }
int32_t KSS_PreInit(int32_t, int32_t, int32_t, int32_t) { return 1; }
int32_t KSS_Init(PlatformWindow*, int32_t, int32_t, int32_t) { return 0; }
int32_t KSS_Shutdown() { return 0; }
