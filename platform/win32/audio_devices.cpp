// The audio output devices DirectSound lists, named by their GUIDs; the primary sound driver
// comes without one and opens the default device.
#include "platform/audio_devices.h"

#include <cstdio>
#include <cstdlib>

#include "directsound.h"

// Turns device GUIDs into text and back, and lists the output devices DirectSound reports.
// PlatformListAudioDevices passes a Listing through DirectSound to ReportDevice, which gives the
// caller's function each device with its GUID as text. ParseGuid reads that same braced form, so a
// listed name can later open its device.
void FormatGuid(const GUID& guid, char (&text)[kGuidTextSize]) {
  const unsigned char* d = guid.Data4;
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(guid.Data1), unsigned{guid.Data2},
                unsigned{guid.Data3}, unsigned{d[0]}, unsigned{d[1]}, unsigned{d[2]},
                unsigned{d[3]}, unsigned{d[4]}, unsigned{d[5]}, unsigned{d[6]}, unsigned{d[7]});
}

// Reads exactly the given number of digits, in either case; "1F" gives 1, then 1 * 16 + 15 = 31.
static bool ParseHex(const char* text, int digits, unsigned long* value) {
  *value = 0;
  for (int i = 0; i < digits; i++) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<unsigned long>(digit);
  }
  return true;
}

bool ParseGuid(const char* text, GUID* guid) {
  // Offsets of the fields in the text, and their widths in hex digits.
  static const int kAt[11] = {1, 10, 15, 20, 22, 25, 27, 29, 31, 33, 35};
  // The first two bytes of Data4 stand before the last dash, the other six after it.
  static const int kDigits[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  // A text that ends early is refused here, before the fixed offsets below are read.
  for (int i = 0; i < kGuidTextSize - 1; i++) {
    if (text[i] == '\0') return false;
  }
  if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
      text[37] != '}' || text[38] != '\0') {
    return false;
  }
  unsigned long fields[11];
  for (int i = 0; i < 11; i++) {
    if (!ParseHex(text + kAt[i], kDigits[i], &fields[i])) return false;
  }
  // Written only after all fields have parsed, so a refused text leaves *guid as it was.
  guid->Data1 = fields[0];
  guid->Data2 = static_cast<unsigned short>(fields[1]);
  guid->Data3 = static_cast<unsigned short>(fields[2]);
  for (int i = 0; i < 8; i++) guid->Data4[i] = static_cast<unsigned char>(fields[3 + i]);
  return true;
}

struct Listing {
  PlatformAudioDeviceFound found;
  void* context;
};

static BOOL CALLBACK ReportDevice(LPGUID guid, LPCSTR description, LPCSTR, LPVOID opaque) {
  Listing* listing = static_cast<Listing*>(opaque);
  // Lives only for this call: the callback must copy a name it wants to keep.
  char name[kGuidTextSize];
  if (guid) FormatGuid(*guid, name);
  // A zero answer from the callback ends the listing early.
  return listing->found(description, guid ? name : nullptr, listing->context) ? TRUE : FALSE;
}

int32_t PlatformListAudioDevices(PlatformAudioDeviceFound found, void* context) {
  Listing listing{found, context};
  return SUCCEEDED(DirectSoundEnumerateA(ReportDevice, &listing)) ? 1 : 0;
}
