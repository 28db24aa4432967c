// The setup dialog: the viewer picks the render device and mode and the sound device, format,
// rate and buffer length. The procedure here holds all of its behaviour; the platform's view
// only shows it.
#pragma once

#include <cstdint>

#include "engine/k3d.h"
#include "platform/dialog.h"
#include "services/show_sound.h"  // the first rows: the show's format, rate and buffer

// The viewer's choices, written by the dialog and read after it closes.
struct SetupChoices {
  int32_t renderMethod;      // row of the render method list (it has one row)
  int32_t deviceIndex;       // in the engine's display device list
  int32_t modeIndex;         // in that device's mode list
  int32_t soundDevice;       // in the sound system's device list; 0 is "No Sound"
  int32_t soundFormatIndex;  // row of the sound resolution list
  int32_t soundFormat;       // bit 0 set = 16-bit samples, bit 1 set = stereo
  int32_t soundFrequency;    // Hz
  int32_t bufferIndex;       // row of the buffer length list
};
extern SetupChoices setupChoices;

// The dialog's resource and its control ids (the resource script app/emberbox.rc holds the
// same template).
enum : int32_t {
  SETUP_DIALOG_RESOURCE = 101,
  SETUP_ICON_RESOURCE = 102,
  SETUP_START_BUTTON = 1003,
  SETUP_RENDER_METHODS = 1016,
  SETUP_DISPLAY_DEVICES = 1017,
  SETUP_DISPLAY_MODES = 1018,
  SETUP_SOUND_DEVICES = 1019,
  SETUP_SOUND_RESOLUTIONS = 1020,
  SETUP_BUFFER_LENGTHS = 1021,
};

// What the lists are filled from. The sound queries are called while the dialog opens.
struct SetupDialogSources {
  const K3DDevice* devices;  // the engine's display devices; null when it could not list them
  int32_t deviceCount;
  int32_t (*soundDeviceCount)();
  const char* (*soundDeviceName)(int32_t index);
  int32_t (*defaultSoundDevice)();
};

struct SoundResolution {
  const char* text;
  int32_t format;     // sound format code
  int32_t frequency;  // Hz
};
constexpr int32_t kSoundResolutionCount = 5;
extern const SoundResolution SoundResolutions[kSoundResolutionCount];

// Buffer length in milliseconds of a row of the buffer length list.
constexpr int32_t BufferMilliseconds(int32_t bufferIndex) {
  return kShowBufferMilliseconds + 100 * bufferIndex;
}

extern const PlatformDialogTemplate SetupDialogTemplate;

// The dialog procedure. PLATFORM_WM_INITDIALOG takes a SetupDialogSources* as lParam, which
// must stay valid until the dialog ends.
intptr_t SetupDialogProcedure(PlatformDialog* dialog, uint32_t message, uintptr_t wParam,
                              intptr_t lParam);

// Shows the dialog modally. Returns 1 when the viewer started the show, 0 when they closed the
// dialog, -1 when no display could be opened for it.
intptr_t RunSetupDialog(const SetupDialogSources* sources);
