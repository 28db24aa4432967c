// The sound system's front door: the device list with its "No Sound" entry, the device queries
// and selection, the two set-up stages, and the shutdown that releases it all.
//
// The top of the sound system: it picks an output driver from the drivers' table (sound/output)
// and sets up the mixer (sound/api.h). Device 0 is always "No Sound", the silent driver;
// devices 1.. are the platform's audio outputs in the order it lists them, each opened through
// the streaming driver. Tests and tools may put other drivers in those two places.
#include "sound/kss.h"

#include <cstdlib>
#include <cstring>

#include "platform/thread.h"
#include "sound/api.h"
#include "sound/kss_drivers.h"
#include "sound/output/devices.h"
#include "sound/output/drivers.h"
#include "sound/output/ring.h"

DeviceEntry* deviceList = nullptr;

namespace {

const OutputDriver* noSoundDriver = &kSilentDriver;   // device 0
const OutputDriver* deviceDriver = &kStreamingDriver;  // devices 1.., and their list

const char kNoSoundName[] = "No Sound";
// A default device that the platform does not describe is listed the way the primary driver
// of the system's own audio interface is.
const char kDefaultDeviceName[] = "Primary Sound Driver";

char** deviceNames = nullptr;  // deviceCount pointers, then their text slots, in one block
int32_t deviceCount = -1;      // -1 until the devices are listed
int32_t selectedDevice = -1;
int32_t bufferMs = 1000;  // output buffer of the streaming driver, 200..10000

constexpr int32_t kSilentRate = 1000;  // one 8-bit mono byte per millisecond
constexpr uint32_t kMixDrainMs = 200;

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : value;
}

bool IsListedDevice(int32_t index) { return index >= 0 && index < deviceCount; }

// ---------------------------------------------------------------------------------------------
// The device list

char* CopyText(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

struct ListingState {
  DeviceEntry** tail;  // where the next entry is linked in
  bool outOfMemory;
};

int32_t AddDevice(const char* description, const char* openName, void* context) {
  ListingState* listing = static_cast<ListingState*>(context);
  if (!description) description = kDefaultDeviceName;
  WriteLog("Found device : %s\n", description);
  DeviceEntry* entry = static_cast<DeviceEntry*>(std::calloc(1, sizeof(DeviceEntry)));
  if (entry) entry->description = CopyText(description);
  if (entry && openName) entry->openName = CopyText(openName);
  if (!entry || !entry->description || (openName && !entry->openName)) {
    if (entry) {
      std::free(entry->description);
      std::free(entry);
    }
    KSS_LastError = KSS_ERROR_NO_MEMORY;
    listing->outOfMemory = true;
    return 0;
  }
  *listing->tail = entry;
  listing->tail = &entry->next;
  return 1;
}

void ReleaseDevices() {
  while (deviceList) {
    DeviceEntry* next = deviceList->next;
    std::free(deviceList->description);
    std::free(deviceList->openName);
    std::free(deviceList);
    deviceList = next;
  }
  std::free(deviceNames);
  deviceNames = nullptr;
  deviceCount = -1;
}

// One block: the pointers, then one slot per device, each as wide as the longest name.
int32_t BuildDeviceNames(int32_t count) {
  size_t slotSize = std::strlen(kNoSoundName);
  for (DeviceEntry* entry = deviceList; entry; entry = entry->next) {
    size_t length = std::strlen(entry->description);
    if (length > slotSize) slotSize = length;
  }
  slotSize += 1;
  void* block = std::malloc(count * (sizeof(char*) + slotSize));
  if (!block) return 0;
  deviceNames = static_cast<char**>(block);
  char* slots = static_cast<char*>(block) + count * sizeof(char*);
  for (int32_t i = 0; i < count; ++i) deviceNames[i] = slots + i * slotSize;
  std::strcpy(deviceNames[0], kNoSoundName);
  int32_t i = 1;
  for (DeviceEntry* entry = deviceList; entry; entry = entry->next) {
    std::strcpy(deviceNames[i++], entry->description);
  }
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Devices

void InstallOutputDrivers(const OutputDriver* noSound, const OutputDriver* devices) {
  noSoundDriver = noSound ? noSound : &kSilentDriver;
  deviceDriver = devices ? devices : &kStreamingDriver;
}

int32_t KSS_EnumerateDevices() {
  ReleaseDevices();  // a second listing starts afresh
  ListingState listing{&deviceList, false};
  if (deviceDriver->listDevices && !deviceDriver->listDevices(AddDevice, &listing)) {
    ReleaseDevices();
    KSS_LastError = KSS_ERROR_DIRECT_SOUND;
    return 0;
  }
  if (listing.outOfMemory) {
    ReleaseDevices();
    return 0;
  }
  int32_t count = 1;
  for (DeviceEntry* entry = deviceList; entry; entry = entry->next) ++count;
  if (!BuildDeviceNames(count)) {
    ReleaseDevices();
    KSS_LastError = KSS_ERROR_NO_MEMORY;
    return 0;
  }
  deviceCount = count;
  return 1;
}

int32_t KSS_GetDeviceCount() { return deviceCount; }

const char* KSS_GetDeviceName(int32_t index) {
  return IsListedDevice(index) ? deviceNames[index] : KSS_ErrorText[KSS_ERROR_BAD_DEVICE];
}

int32_t KSS_GetDefaultDevice() { return deviceCount > 1 ? 1 : 0; }

int32_t KSS_SetDevice(int32_t index) {
  if (!IsListedDevice(index)) return 0;
  selectedDevice = index;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Set-up and shutdown

int32_t KSS_PreInit(int32_t silentTickLimit, int32_t bufferLength, int32_t feedbackShift,
                    int32_t ringLength) {
  if (ringLength < 0 || ringLength > 8192) ringLength = 0;
  silentTickLimit = Clamp(silentTickLimit, 1, 100000);
  bufferMs = Clamp(bufferLength, 200, 10000);
  feedbackShift = Clamp(feedbackShift, 1, 4);
  KSS_MixerPreInit(silentTickLimit, feedbackShift, ringLength);
  KSS_LastError = KSS_ERROR_NONE;
  return 1;
}

int32_t KSS_Init(PlatformWindow* window, int32_t format, int32_t frequency, int32_t voiceCount) {
  if (!IsListedDevice(selectedDevice)) {
    KSS_LastError = KSS_ERROR_BAD_DEVICE;
    return 0;
  }
  if (selectedDevice == 0) {
    // The caller's format and rate do not apply: the silent driver counts bytes as milliseconds.
    const OutputRequest request{window, deviceList, 0, kSilentRate, KSS_FORMAT_8BIT_MONO,
                                bufferMs, KSS_Mix};
    if (noSoundDriver->start(request) != OUTPUT_STARTED) {
      KSS_LastError = KSS_ERROR_NO_SOUND_DRIVER;
      return 0;
    }
    return KSS_MixerSetup(KSS_FORMAT_8BIT_MONO, kSilentRate, voiceCount);
  }
  KSS_LastError = KSS_ERROR_NONE;  // a device that starts leaves no earlier failure behind
  const OutputRequest request{window, deviceList, selectedDevice - 1, frequency, format,
                              bufferMs, KSS_Mix};
  switch (deviceDriver->start(request)) {
    case OUTPUT_STARTED:
      return KSS_MixerSetup(format, frequency, voiceCount);
    case OUTPUT_BAD_PARAMETERS:
      KSS_LastError = KSS_ERROR_PARAMETER_RANGE;
      return 0;
    case OUTPUT_NO_DEVICE:
      KSS_LastError = KSS_ERROR_BAD_DEVICE;
      return 0;
    default:
      KSS_LastError = KSS_ERROR_DIRECT_SOUND;
      return 0;
  }
}

int32_t KSS_Shutdown() {
  if (!IsListedDevice(selectedDevice)) {
    KSS_LastError = KSS_ERROR_BAD_DEVICE;
    return 0;
  }
  KSS_LastError = KSS_ERROR_NONE;  // the result tells of this shutdown, not of an earlier failure
  // Only a device's stop that fails leaves a code; the silent driver's warning box says enough.
  if (selectedDevice != 0) {
    if (!deviceDriver->stop()) KSS_LastError = KSS_ERROR_DIRECT_SOUND;
  } else {
    noSoundDriver->stop();
  }
  ReleaseDevices();
  selectedDevice = -1;
  KSS_MixerStop();
  // A mix call already running on the driver's thread finishes before the tables go.
  PlatformSleep(kMixDrainMs);
  KSS_MixerRelease();
  return KSS_LastError == KSS_ERROR_NONE ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The streaming driver's buffer, for front ends with a buffer of their own

KSSStreamBuffer KSS_StreamBufferOf(int32_t format, int32_t frequency, int32_t bufferMs) {
  if (!StreamParametersValid(frequency, format, bufferMs)) return {0, 0};
  const StreamFormat pcm = StreamFormatOf(format, frequency);
  return {StreamGeometryOf(pcm, bufferMs).bufferBytes, pcm.silence};
}
