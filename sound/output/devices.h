// The output devices found by KSS_EnumerateDevices, in the order their driver listed them.
#pragma once

struct DeviceEntry {
  char* description;  // own copy of the device's description
  char* openName;     // own copy of the name to open it by; null for the platform's default device
  DeviceEntry* next;
};
