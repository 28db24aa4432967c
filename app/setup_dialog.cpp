// The setup dialog's template and procedure: list contents, selections, refills and the tables
// behind the sound rows.
#include "app/setup_dialog.h"

#include <cstdio>

#include "app/program_icon.h"

// Fills the setup dialog's lists and writes the viewer's picks straight into setupChoices, which
// start-up reads after the dialog ends. RunSetupDialog passes the sources through
// PlatformDialogBox to SetupDialogProcedure, which keeps the pointer and fills the lists when the
// dialog opens, then routes commands to HandleCommand. The display lists form a chain: a new
// render method refills the devices, and a new device refills the modes. Each fill function also
// resets its own choices, so they match the selected row before the viewer touches anything.
SetupChoices setupChoices = {};

// A list row is used directly as an index into this table, so the order here is the order on
// screen. Row 0 is the preselected one and carries the show's own format and rate.
const SoundResolution SoundResolutions[kSoundResolutionCount] = {
    {"Stereo, 44100Hz, 16bit", kShowSoundFormat, kShowSoundRate},
    {"Stereo, 22050Hz, 16bit", KSS_FORMAT_16BIT_STEREO, 22050},
    {"Stereo, 22050Hz, 8bit", KSS_FORMAT_8BIT_STEREO, 22050},
    {"Stereo, 11025Hz, 8bit", KSS_FORMAT_8BIT_STEREO, 11025},
    {"Mono,   11025Hz, 8bit", KSS_FORMAT_8BIT_MONO, 11025},
};

namespace {

constexpr int32_t kBufferRowCount = 9;  // 200 to 1000 ms

// Template order and places, in dialog units.
const PlatformDialogControl kControls[] = {
    {SETUP_START_BUTTON, PLATFORM_CONTROL_DEFAULT_BUTTON, 0, 165, 290, 20, "EMBERBOX"},
    {-1, PLATFORM_CONTROL_ICON, 0, 0, 20, 20, nullptr},
    {-1, PLATFORM_CONTROL_LABEL, 25, 0, 120, 8, "Korvo Proudly Presents - EMBERBOX!"},
    {-1, PLATFORM_CONTROL_GROUP_BOX, 0, 25, 290, 65, "Korvo 3D System Setup"},
    {SETUP_RENDER_METHODS, PLATFORM_CONTROL_LIST_BOX, 5, 45, 90, 40, nullptr},
    {-1, PLATFORM_CONTROL_LABEL, 5, 35, 85, 8, "Rendering Method"},
    {-1, PLATFORM_CONTROL_LABEL, 100, 35, 85, 8, "Rendering Device"},
    {SETUP_DISPLAY_DEVICES, PLATFORM_CONTROL_LIST_BOX, 100, 45, 90, 40, nullptr},
    {-1, PLATFORM_CONTROL_LABEL, 195, 35, 85, 8, "Rendering Resolution"},
    {SETUP_DISPLAY_MODES, PLATFORM_CONTROL_LIST_BOX, 195, 45, 90, 40, nullptr},
    {-1, PLATFORM_CONTROL_LABEL, 175, 0, 115, 8, "Released at Synod 2000, Australia"},
    {-1, PLATFORM_CONTROL_LABEL, 25, 10, 265, 8, "Effect Code and Concept: Dravik/Korvo."},
    {-1, PLATFORM_CONTROL_GROUP_BOX, 0, 95, 290, 65, "Korvo Sound System Setup"},
    {SETUP_SOUND_DEVICES, PLATFORM_CONTROL_LIST_BOX, 5, 115, 90, 40, nullptr},
    {SETUP_SOUND_RESOLUTIONS, PLATFORM_CONTROL_LIST_BOX, 100, 115, 90, 40, nullptr},
    {SETUP_BUFFER_LENGTHS, PLATFORM_CONTROL_LIST_BOX, 195, 115, 90, 40, nullptr},
    {-1, PLATFORM_CONTROL_LABEL, 5, 105, 85, 8, "Sound Device"},
    {-1, PLATFORM_CONTROL_LABEL, 100, 105, 85, 8, "Sound Resolution"},
    {-1, PLATFORM_CONTROL_LABEL, 195, 105, 85, 8, "Sound Buffer Length"},
};

// Borrowed from the caller of RunSetupDialog; start-up passes a local variable, so the pointer is
// good only while the dialog runs.
const SetupDialogSources* sources = nullptr;

bool DeviceListPresent() { return sources && sources->devices; }

bool HasWindowedModes(const K3DDevice& device) {
  for (int32_t i = 0; device.modes && i < device.modeCount; i++) {
    if (device.modes[i].windowed) return true;
  }
  return false;
}

// Row numbers double as indices into the device's mode array, so no mode may be skipped or
// reordered here. With no usable device the list stays empty and modeIndex stays 0; ChosenDisplay
// later refuses that choice and start-up ends with a message.
void FillResolutionList(PlatformDialog* dialog) {
  setupChoices.modeIndex = 0;
  PlatformListReset(dialog, SETUP_DISPLAY_MODES);
  int32_t device = setupChoices.deviceIndex;
  if (DeviceListPresent() && device >= 0 && device < sources->deviceCount) {
    const K3DDevice& record = sources->devices[device];
    for (int32_t i = 0; record.modes && i < record.modeCount; i++) {
      const K3DDisplayMode& mode = record.modes[i];
      char text[64];
      // Where windowed sizes are listed too (the page), the screen's own row says that it
      // fills the screen, since a window may have the same size; the depth, the same for
      // every row there, gives way to that in the list's width.
      if (HasWindowedModes(record) && !mode.windowed) {
        // For a device with a 1920 x 1080 screen mode and a 1280 x 720 windowed one, the first
        // reads "1920 x 1080, full screen" and the second keeps its depth.
        std::snprintf(text, sizeof text, "%d x %d, full screen", mode.width, mode.height);
      } else {
        std::snprintf(text, sizeof text, "%d x %d, %d bpp", mode.width, mode.height,
                      mode.bitsPerPixel);
      }
      PlatformListAdd(dialog, SETUP_DISPLAY_MODES, text);
    }
  }
  PlatformListSetSelection(dialog, SETUP_DISPLAY_MODES, 0);
}

void FillDeviceList(PlatformDialog* dialog) {
  setupChoices.deviceIndex = 0;
  PlatformListReset(dialog, SETUP_DISPLAY_DEVICES);
  for (int32_t i = 0; DeviceListPresent() && i < sources->deviceCount; i++) {
    // The record's name need not be terminated within its 64 characters.
    char name[65];
    // The precision stops the read after 64 characters even without a terminator; the 65th byte of
    // the buffer holds the one snprintf adds.
    std::snprintf(name, sizeof name, "%.64s", sources->devices[i].name);
    PlatformListAdd(dialog, SETUP_DISPLAY_DEVICES, name);
  }
  PlatformListSetSelection(dialog, SETUP_DISPLAY_DEVICES, 0);
  // The device has just gone back to row 0, so the modes shown must be rebuilt for it.
  FillResolutionList(dialog);
}

// Calls through sources without a check, so SetupDialogProcedure must have stored the pointer
// first. The row is the sound system's device number, which StartSound hands to KSS_SetDevice.
void FillSoundDeviceList(PlatformDialog* dialog) {
  setupChoices.soundDevice = sources->defaultSoundDevice();
  PlatformListReset(dialog, SETUP_SOUND_DEVICES);
  int32_t count = sources->soundDeviceCount();
  for (int32_t i = 0; i < count; i++)
    PlatformListAdd(dialog, SETUP_SOUND_DEVICES, sources->soundDeviceName(i));
  PlatformListSetSelection(dialog, SETUP_SOUND_DEVICES, setupChoices.soundDevice);
}

void FillSoundResolutionList(PlatformDialog* dialog) {
  setupChoices.soundFormatIndex = 0;
  // StartSound reads the format and frequency, not the row, so both are set along with the index.
  setupChoices.soundFormat = SoundResolutions[0].format;
  setupChoices.soundFrequency = SoundResolutions[0].frequency;
  PlatformListReset(dialog, SETUP_SOUND_RESOLUTIONS);
  for (const SoundResolution& row : SoundResolutions)
    PlatformListAdd(dialog, SETUP_SOUND_RESOLUTIONS, row.text);
  PlatformListSetSelection(dialog, SETUP_SOUND_RESOLUTIONS, 0);
}

void FillBufferList(PlatformDialog* dialog) {
  setupChoices.bufferIndex = 0;
  PlatformListReset(dialog, SETUP_BUFFER_LENGTHS);
  for (int32_t i = 0; i < kBufferRowCount; i++) {
    char text[32];
    // StartSound derives the length from bufferIndex with the same function, so text and setting
    // agree: row 3 is 200 + 3 * 100 = 500 ms.
    std::snprintf(text, sizeof text, "%d milliseconds", BufferMilliseconds(i));
    PlatformListAdd(dialog, SETUP_BUFFER_LENGTHS, text);
  }
  PlatformListSetSelection(dialog, SETUP_BUFFER_LENGTHS, 0);
}

// Centred across, a third of the free height down.
void PlaceDialog(PlatformDialog* dialog) {
  // A 600 x 400 dialog on a 1920 x 1080 screen goes to x = 1320 / 2 = 660 and y = 680 / 3 = 226,
  // rounded down.
  PlatformMoveDialog(dialog, (dialog->screenWidth - dialog->width) / 2,
                     (dialog->screenHeight - dialog->height) / 3);
}

void InitialiseDialog(PlatformDialog* dialog) {
  PlaceDialog(dialog);
  setupChoices.renderMethod = 0;
  PlatformListReset(dialog, SETUP_RENDER_METHODS);
  PlatformListAdd(dialog, SETUP_RENDER_METHODS, "OpenGL R1.1 or better");
  PlatformListSetSelection(dialog, SETUP_RENDER_METHODS, 0);
  FillDeviceList(dialog);
  FillSoundDeviceList(dialog);
  FillSoundResolutionList(dialog);
  FillBufferList(dialog);
  PlatformSetDialogFocus(dialog, SETUP_START_BUTTON);
}

// A row outside the table is still recorded as the index, but the format and frequency keep their
// last valid values.
void ChooseSoundResolution(int32_t row) {
  setupChoices.soundFormatIndex = row;
  if (row < 0 || row >= kSoundResolutionCount) return;
  setupChoices.soundFormat = SoundResolutions[row].format;
  setupChoices.soundFrequency = SoundResolutions[row].frequency;
}

void SelectionChanged(PlatformDialog* dialog, int32_t id) {
  int32_t row = PlatformListGetSelection(dialog, id);
  switch (id) {
    case SETUP_RENDER_METHODS:
      // Choosing the current row again must not refill, since that would throw away the device and
      // mode already picked.
      if (row == setupChoices.renderMethod) return;
      setupChoices.renderMethod = row;
      return FillDeviceList(dialog);
    case SETUP_DISPLAY_DEVICES:
      // Same guard as above: only a different device sends the mode back to row 0.
      if (row == setupChoices.deviceIndex) return;
      setupChoices.deviceIndex = row;
      return FillResolutionList(dialog);
    case SETUP_DISPLAY_MODES:
      // Stored unchecked; ChosenDisplay tests the range before the mode is used.
      setupChoices.modeIndex = row;
      return;
    case SETUP_SOUND_DEVICES:
      setupChoices.soundDevice = row;
      return;
    case SETUP_SOUND_RESOLUTIONS:
      return ChooseSoundResolution(row);
    case SETUP_BUFFER_LENGTHS:
      setupChoices.bufferIndex = row;
      return;
  }
}

// Everything but the start button and selection changes is ignored, the Cancel command that
// Escape sends included: only the close box leaves without starting.
void HandleCommand(PlatformDialog* dialog, int32_t id, int32_t code) {
  // The notification code is not looked at for the button. The result 1 is what tells
  // AskForSettings to go on.
  if (id == SETUP_START_BUTTON) return PlatformEndDialog(dialog, 1);
  if (code == PLATFORM_LBN_SELCHANGE) SelectionChanged(dialog, id);
}

}  // namespace

// The control count follows from the array, so adding a row to kControls needs no second edit
// here.
const PlatformDialogTemplate SetupDialogTemplate = {
    "Korvo 256k Intro - Emberbox",
    "emberbox",
    290,
    185,
    10,
    nullptr,  // the icon is drawn on first use, see RunSetupDialog
    kControls,
    sizeof kControls / sizeof kControls[0],
    SETUP_DIALOG_RESOURCE,
};

intptr_t SetupDialogProcedure(PlatformDialog* dialog, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
  switch (message) {
    case PLATFORM_WM_INITDIALOG:
      // Must come before InitialiseDialog, whose fill functions read the devices and sound queries
      // through this pointer.
      sources = reinterpret_cast<const SetupDialogSources*>(lParam);
      InitialiseDialog(dialog);
      return 1;
    case PLATFORM_WM_COMMAND:
      // The low word is the control id and the high word the notification code: 0x000103FA is code
      // 1 from control 1018, the display mode list.
      HandleCommand(dialog, static_cast<int32_t>(wParam & 0xFFFF),
                    static_cast<int32_t>((wParam >> 16) & 0xFFFF));
      return 0;
    case PLATFORM_WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command internally, so they are masked off
      // before the comparison. Result 0 makes start-up exit without a message.
      if ((wParam & 0xFFF0) == PLATFORM_SC_CLOSE) PlatformEndDialog(dialog, 0);
      return 0;
  }
  return 0;
}

// Works on a copy because the shared template is const and its icon is null until ProgramIcon has
// drawn the pixels. The copy is a local, which suffices as the dialog is modal.
intptr_t RunSetupDialog(const SetupDialogSources* dialogSources) {
  PlatformDialogTemplate withIcon = SetupDialogTemplate;
  withIcon.icon = ProgramIcon();
  return PlatformDialogBox(&withIcon, SetupDialogProcedure,
                           reinterpret_cast<intptr_t>(dialogSources));
}
