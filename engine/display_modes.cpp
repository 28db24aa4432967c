// Display devices and modes over a DisplayModeDriver (see display_modes.h).
#include "engine/display_modes.h"

#include <cstring>
#include <new>

#include "platform/window.h"

// ---------------------------------------------------------------------------------------------
// The platform's display

static int32_t QueryPlatformMode(void*, int32_t index, PlatformDisplayMode* mode) {
  return PlatformGetDisplayMode(index, mode);
}

static int32_t ChangePlatformMode(void* window, const PlatformDisplayMode& mode, uint32_t fields) {
  return PlatformChangeDisplayMode(static_cast<PlatformWindow*>(window), mode, fields);
}

static void RestorePlatformMode(void*) { PlatformRestoreDisplayMode(); }

DisplayModeDriver PlatformDisplayDriver(PlatformWindow* window) {
  return {QueryPlatformMode, ChangePlatformMode, RestorePlatformMode, window};
}

// ---------------------------------------------------------------------------------------------
// Enumeration

// Unsigned, as the depth field of the system's own mode record is.
static bool IsDirectColour(const PlatformDisplayMode& mode) {
  return static_cast<uint32_t>(mode.bitsPerPixel) >= 16;
}

static int32_t CountDirectColourModes(const DisplayModeDriver& driver) {
  int32_t count = 0;
  PlatformDisplayMode mode;
  for (int32_t index = 0; driver.query(driver.context, index, &mode); index++) {
    if (IsDirectColour(mode)) count++;
  }
  return count;
}

// Fills up to count records; a list that shrank since counting leaves the rest at their
// starting value.
static void FillDirectColourModes(const DisplayModeDriver& driver, K3DDisplayMode* records,
                                  int32_t count) {
  int32_t filled = 0;
  PlatformDisplayMode mode;
  for (int32_t index = 0; filled < count && driver.query(driver.context, index, &mode); index++) {
    if (IsDirectColour(mode)) {
      records[filled++] = {mode.width, mode.height, mode.bitsPerPixel, mode.windowed};
    }
  }
}

int32_t ListDisplayDevices(K3DInstance& instance, const DisplayModeDriver& driver,
                           K3DDevice** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  K3DDevice* device = new (std::nothrow) K3DDevice[1];
  if (!device) {
    instance.SetError("Could not allocate device list");
    return 0;
  }
  std::strcpy(device->name, "Default");
  device->modes = nullptr;
  device->modeCount = 0;

  int32_t modeCount = CountDirectColourModes(driver);
  if (modeCount == 0) {
    delete[] device;
    instance.SetError("No direct colour resolutions found for device");
    return 0;
  }
  K3DDisplayMode* modes = new (std::nothrow) K3DDisplayMode[modeCount];
  if (!modes) {
    delete[] device;
    instance.SetError("Could not allocate resolution list");
    return 0;
  }
  for (int32_t i = 0; i < modeCount; i++) modes[i] = {640, 480, 16};
  FillDirectColourModes(driver, modes, modeCount);

  device->modes = modes;
  device->modeCount = modeCount;
  *list = device;
  *count = 1;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Fullscreen switch

int32_t SwitchToFullscreen(const DisplayModeDriver& driver, int32_t width, int32_t height,
                           int32_t bitsPerPixel, bool windowed) {
  // The exact mode, as listed (its refresh rate included).
  int32_t templateIndex = 0;
  PlatformDisplayMode mode;
  for (int32_t index = 0; driver.query(driver.context, index, &mode); index++) {
    if (mode.bitsPerPixel != bitsPerPixel || mode.width != width || mode.height != height ||
        mode.windowed != windowed) {
      continue;
    }
    if (driver.change(driver.context, mode,
                      PLATFORM_MODE_SIZE | PLATFORM_MODE_DEPTH | PLATFORM_MODE_REFRESH)) {
      return 1;
    }
    if (templateIndex == 0) templateIndex = index;
  }

  // The requested fields on a listed mode, leaving the refresh rate to the display.
  PlatformDisplayMode wanted = {width, height, bitsPerPixel, 0, windowed};
  if (driver.query(driver.context, templateIndex, &mode)) wanted.refreshRate = mode.refreshRate;
  if (driver.change(driver.context, wanted, PLATFORM_MODE_SIZE | PLATFORM_MODE_DEPTH)) return 1;

  // The depth first, then the size; a depth that took without its size is undone.
  if (!driver.change(driver.context, wanted, PLATFORM_MODE_DEPTH)) return 0;
  if (driver.change(driver.context, wanted, PLATFORM_MODE_SIZE)) return 1;
  driver.restore(driver.context);
  return 0;
}
