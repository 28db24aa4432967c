// Display modes of the primary display through EnumDisplaySettingsA and ChangeDisplaySettingsA.
// The window takes no part: a popup window at (0, 0) of the mode's size covers the screen once
// the display has switched.
#include "platform/display_modes.h"

#include "win32.h"

// The mode record without the panning fields that later systems added to it.
constexpr WORD kModeRecordSize = 148;

int32_t PlatformGetDisplayMode(int32_t index, PlatformDisplayMode* mode) {
  if (index < 0) return 0;
  DEVMODEA record{};
  record.dmSize = kModeRecordSize;
  if (!EnumDisplaySettingsA(nullptr, static_cast<DWORD>(index), &record)) return 0;
  *mode = {static_cast<int32_t>(record.dmPelsWidth), static_cast<int32_t>(record.dmPelsHeight),
           static_cast<int32_t>(record.dmBitsPerPel),
           static_cast<int32_t>(record.dmDisplayFrequency)};
  return 1;
}

// The system changes only the fields a request marks and keeps the others of the current mode.
int32_t PlatformChangeDisplayMode(PlatformWindow*, const PlatformDisplayMode& mode,
                                  uint32_t fields) {
  DEVMODEA request{};
  request.dmSize = kModeRecordSize;
  if (fields & PLATFORM_MODE_SIZE) {
    request.dmPelsWidth = static_cast<DWORD>(mode.width);
    request.dmPelsHeight = static_cast<DWORD>(mode.height);
    request.dmFields |= DM_PELSWIDTH | DM_PELSHEIGHT;
  }
  if (fields & PLATFORM_MODE_DEPTH) {
    request.dmBitsPerPel = static_cast<DWORD>(mode.bitsPerPixel);
    request.dmFields |= DM_BITSPERPEL;
  }
  if (fields & PLATFORM_MODE_REFRESH) {
    request.dmDisplayFrequency = static_cast<DWORD>(mode.refreshRate);
    request.dmFields |= DM_DISPLAYFREQUENCY;
  }
  return ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? 1 : 0;
}

void PlatformRestoreDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }
