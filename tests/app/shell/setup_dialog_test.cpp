// The setup dialog's behaviour, driven through its procedure with no window: what the lists
// hold, what selecting rows chooses and refills, and which commands end the dialog.
#include "app/setup_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"

namespace {

// Drives the setup dialog by sending its procedure the messages a window would send, then reads
// back the lists, the dialog's state and the global setupChoices. The fixture opens the dialog
// over fixed display and sound devices before each test, and a test may open it again over others.
// Selecting a row takes two steps, the list's own selection and then the notification, since the
// procedure learns of the change only from the second. The last test leaves the dialog aside and
// checks how chosen indices become device and mode records.
K3DDisplayMode firstModes[] = {{640, 480, 16}, {800, 600, 32}, {1024, 768, 32}};
K3DDisplayMode secondModes[] = {{320, 240, 16}};
K3DDevice twoDevices[] = {{"Primary Display", firstModes, 3}, {"Second Display", secondModes, 1}};
// A page's: canvas sizes in the page, and the screen's own size, which may be one of them.
K3DDisplayMode pageModes[] = {{640, 480, 32, true}, {800, 600, 32, true}, {800, 600, 32, false}};
// The count of 3 must match pageModes, whose last two entries share one size and differ only in
// their final flag.
K3DDevice pageDevice[] = {{"Default", pageModes, 3}};

const char* const soundNames[] = {"No Sound", "Primary Sound Driver", "Null Output"};
int32_t SoundCount() { return 3; }
const char* SoundName(int32_t index) { return soundNames[index]; }
int32_t SoundDefault() { return 1; }

class SetupDialog : public testing::Test {
 protected:
  // Order matters: the size and screen have to be set before WM_INITDIALOG, which computes the
  // position from them. The choices are filled with 7 first, a value no opening test expects, so a
  // field the procedure fails to set shows up.
  void Open(const K3DDevice* devices, int32_t count) {
    sources = {devices, count, SoundCount, SoundName, SoundDefault};
    PlatformPrepareDialog(&dialog, &SetupDialogTemplate);
    dialog.width = 580;
    dialog.height = 370;
    dialog.screenWidth = 1024;
    dialog.screenHeight = 768;
    setupChoices = {7, 7, 7, 7, 7, 7, 7, 7};  // whatever a previous run left
    SetupDialogProcedure(&dialog, PLATFORM_WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(&sources));
  }
  void SetUp() override { Open(twoDevices, 2); }

  // What a viewer's click on a row does: the list selects it, then tells the procedure.
  void Select(int32_t list, int32_t row) {
    PlatformListSetSelection(&dialog, list, row);
    Command(list, PLATFORM_LBN_SELCHANGE);
  }
  // Packs the control and its notification into one wParam, as a real WM_COMMAND carries them.
  void Command(int32_t id, int32_t code) {
    SetupDialogProcedure(&dialog, PLATFORM_WM_COMMAND, PlatformCommand(id, code), 0);
  }
  // The id must name a list of this dialog, because the pointer found is dereferenced at once.
  const PlatformListBox& List(int32_t id) { return *PlatformFindList(&dialog, id); }
  // Copies the texts, so a result stays valid after the list is refilled.
  std::vector<std::string> RowsOf(int32_t id) {
    const PlatformListRows& rows = List(id).rows;
    std::vector<std::string> texts;
    for (int32_t i = 0; i < rows.Count(); i++) texts.emplace_back(rows.Row(i));
    return texts;
  }

  // A member rather than a local of Open: the procedure is given its address at WM_INITDIALOG
  // only, and later commands pass 0 in its place.
  SetupDialogSources sources = {};
  PlatformDialog dialog;
};

using Rows = std::vector<std::string>;

// Both 800 x 600 entries are 32 bpp, so without the different wording a viewer could not tell the
// two rows apart.
TEST_F(SetupDialog, TheScreensRowBesideWindowedSizesSaysItFillsTheScreen) {
  Open(pageDevice, 1);
  EXPECT_EQ(RowsOf(SETUP_DISPLAY_MODES),
            Rows({"640 x 480, 32 bpp", "800 x 600, 32 bpp", "800 x 600, full screen"}));
}

TEST_F(SetupDialog, OpensWithEveryListFilledAndTheFirstRowsChosen) {
  EXPECT_EQ(RowsOf(SETUP_RENDER_METHODS), Rows({"OpenGL R1.1 or better"}));
  EXPECT_EQ(RowsOf(SETUP_DISPLAY_DEVICES), Rows({"Primary Display", "Second Display"}));
  EXPECT_EQ(RowsOf(SETUP_DISPLAY_MODES),
            Rows({"640 x 480, 16 bpp", "800 x 600, 32 bpp", "1024 x 768, 32 bpp"}));
  EXPECT_EQ(RowsOf(SETUP_SOUND_DEVICES),
            Rows({"No Sound", "Primary Sound Driver", "Null Output"}));
  EXPECT_EQ(RowsOf(SETUP_SOUND_RESOLUTIONS),
            Rows({"Stereo, 44100Hz, 16bit", "Stereo, 22050Hz, 16bit", "Stereo, 22050Hz, 8bit",
                  "Stereo, 11025Hz, 8bit", "Mono,   11025Hz, 8bit"}));
  EXPECT_EQ(RowsOf(SETUP_BUFFER_LENGTHS),
            Rows({"200 milliseconds", "300 milliseconds", "400 milliseconds", "500 milliseconds",
                  "600 milliseconds", "700 milliseconds", "800 milliseconds", "900 milliseconds",
                  "1000 milliseconds"}));
  for (int32_t id : {SETUP_RENDER_METHODS, SETUP_DISPLAY_DEVICES, SETUP_DISPLAY_MODES,
                     SETUP_SOUND_RESOLUTIONS, SETUP_BUFFER_LENGTHS})
    EXPECT_EQ(List(id).selection, 0) << id;
  EXPECT_EQ(List(SETUP_SOUND_DEVICES).selection, 1);  // the sound system's default

  const SetupChoices& c = setupChoices;
  EXPECT_EQ(c.renderMethod, 0);
  EXPECT_EQ(c.deviceIndex, 0);
  EXPECT_EQ(c.modeIndex, 0);
  EXPECT_EQ(c.soundDevice, 1);
  EXPECT_EQ(c.soundFormatIndex, 0);
  // Row 0 is stereo, 44100Hz, 16bit, which gives format 3 and the rate below.
  EXPECT_EQ(c.soundFormat, 3);
  EXPECT_EQ(c.soundFrequency, 44100);
  EXPECT_EQ(c.bufferIndex, 0);
}

TEST_F(SetupDialog, OpensCentredAcrossAThirdDownWithTheStartButtonFocused) {
  // With these sizes x is 444 / 2 = 222 and y is 398 / 3 = 132, the fraction dropped.
  EXPECT_EQ(dialog.x, (1024 - 580) / 2);
  EXPECT_EQ(dialog.y, (768 - 370) / 3);
  EXPECT_EQ(dialog.focus, SETUP_START_BUTTON);

  dialog.screenWidth = 501;  // larger than the screen: the division still truncates toward 0
  dialog.screenHeight = 200;
  SetupDialogProcedure(&dialog, PLATFORM_WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(&sources));
  // (501 - 580) / 2 is -79 / 2, or -39 where rounding down would give -40; likewise (200 - 370) /
  // 3 is -170 / 3, or -56 and not -57.
  EXPECT_EQ(dialog.x, -39);
  EXPECT_EQ(dialog.y, -56);
}

// Mode 2 is chosen first because the second device has a single mode: an index kept across the
// change would point past its list.
TEST_F(SetupDialog, ChangingTheDeviceRefillsTheModesAndResetsTheirSelection) {
  Select(SETUP_DISPLAY_MODES, 2);
  EXPECT_EQ(setupChoices.modeIndex, 2);

  Select(SETUP_DISPLAY_DEVICES, 1);
  EXPECT_EQ(setupChoices.deviceIndex, 1);
  EXPECT_EQ(RowsOf(SETUP_DISPLAY_MODES), Rows({"320 x 240, 16 bpp"}));
  EXPECT_EQ(List(SETUP_DISPLAY_MODES).selection, 0);
  EXPECT_EQ(setupChoices.modeIndex, 0);
}

TEST_F(SetupDialog, ReselectingTheSameDeviceOrMethodRefillsNothing) {
  Select(SETUP_DISPLAY_MODES, 2);
  // Counted after the mode was selected, so only what the two reselections do can alter the
  // numbers. A refill with the same rows would leave the texts equal, but not the count.
  int32_t deviceChanges = List(SETUP_DISPLAY_DEVICES).changes;
  int32_t modeChanges = List(SETUP_DISPLAY_MODES).changes;

  Select(SETUP_DISPLAY_DEVICES, 0);
  Select(SETUP_RENDER_METHODS, 0);
  EXPECT_EQ(List(SETUP_DISPLAY_DEVICES).changes, deviceChanges);
  EXPECT_EQ(List(SETUP_DISPLAY_MODES).changes, modeChanges);
  EXPECT_EQ(List(SETUP_DISPLAY_MODES).selection, 2);
  EXPECT_EQ(setupChoices.modeIndex, 2);
}

// Going by the row texts, stereo 16bit gives format 3, stereo 8bit gives 2 and mono 8bit gives 0;
// the rate is chosen separately, so rows 0 and 1 share a format.
TEST_F(SetupDialog, SoundResolutionRowsGiveTheirFormatAndRate) {
  struct Case {
    int32_t row, format, frequency;
  };
  for (Case c : {Case{0, 3, 44100}, Case{1, 3, 22050}, Case{2, 2, 22050}, Case{3, 2, 11025},
                 Case{4, 0, 11025}}) {
    Select(SETUP_SOUND_RESOLUTIONS, c.row);
    EXPECT_EQ(setupChoices.soundFormatIndex, c.row);
    EXPECT_EQ(setupChoices.soundFormat, c.format) << "row " << c.row;
    EXPECT_EQ(setupChoices.soundFrequency, c.frequency) << "row " << c.row;
  }
}

TEST_F(SetupDialog, NoSoundResolutionSelectedKeepsTheLastFormatAndRate) {
  Select(SETUP_SOUND_RESOLUTIONS, 2);
  Select(SETUP_SOUND_RESOLUTIONS, 9);  // out of range: the list selects nothing
  // Only the index records that nothing is selected; format and rate still hold row 2's values, 2
  // and 22050.
  EXPECT_EQ(setupChoices.soundFormatIndex, PLATFORM_LB_ERR);
  EXPECT_EQ(setupChoices.soundFormat, 2);
  EXPECT_EQ(setupChoices.soundFrequency, 22050);
}

// Tests both ends of the range: nine rows in steps of 100, so row 8 is 200 + 8 * 100 = 1000.
TEST_F(SetupDialog, BufferRowsRunFrom200To1000Milliseconds) {
  Select(SETUP_BUFFER_LENGTHS, 8);
  EXPECT_EQ(BufferMilliseconds(setupChoices.bufferIndex), 1000);
  Select(SETUP_BUFFER_LENGTHS, 0);
  EXPECT_EQ(BufferMilliseconds(setupChoices.bufferIndex), 200);
}

TEST_F(SetupDialog, SoundDeviceSelectionIsTheChosenDevice) {
  Select(SETUP_SOUND_DEVICES, 0);
  EXPECT_EQ(setupChoices.soundDevice, 0);
  Select(SETUP_SOUND_DEVICES, 2);
  EXPECT_EQ(setupChoices.soundDevice, 2);
}

TEST_F(SetupDialog, OnlyTheStartButtonAndTheCloseBoxEndIt) {
  Command(PLATFORM_IDCANCEL, 0);    // Escape
  Command(SETUP_DISPLAY_MODES, 5);  // a notification other than a selection change
  SetupDialogProcedure(&dialog, PLATFORM_WM_SYSCOMMAND, 0xF010, 0);  // move, not close
  EXPECT_FALSE(dialog.ended);
  // Still the first row, so the notification with code 5 was not taken for a selection.
  EXPECT_EQ(setupChoices.modeIndex, 0);

  Command(SETUP_START_BUTTON, PLATFORM_BN_CLICKED);
  EXPECT_TRUE(dialog.ended);
  EXPECT_EQ(dialog.result, 1);

  // Opened again because the two ways out differ in their result: 1 for the start button, 0 for
  // the close box.
  Open(twoDevices, 2);
  SetupDialogProcedure(&dialog, PLATFORM_WM_SYSCOMMAND, PLATFORM_SC_CLOSE, 0);
  EXPECT_TRUE(dialog.ended);
  EXPECT_EQ(dialog.result, 0);
}

// A null device array with count 0 must not be read, and the sound lists must not depend on it.
TEST_F(SetupDialog, WithoutDisplayDevicesTheDisplayListsStayEmpty) {
  Open(nullptr, 0);
  EXPECT_TRUE(RowsOf(SETUP_DISPLAY_DEVICES).empty());
  EXPECT_TRUE(RowsOf(SETUP_DISPLAY_MODES).empty());
  EXPECT_EQ(List(SETUP_DISPLAY_DEVICES).selection, PLATFORM_LB_ERR);
  EXPECT_EQ(RowsOf(SETUP_SOUND_RESOLUTIONS).size(), 5u);  // the rest fills as usual
}

TEST(ChosenDisplay, TakesTheChosenRecordsOnlyWhenTheyExist) {
  K3DDevice noModes[] = {{"Empty", nullptr, 0}};
  struct Case {
    const K3DDevice* devices;
    int32_t count, device, mode;
    bool found;
  };
  // The failing cases cover no devices at all, a device index equal to the count, a negative one,
  // a mode index one past the second device's single mode, and a device without modes.
  for (Case c : {Case{twoDevices, 2, 1, 0, true}, Case{twoDevices, 2, 0, 2, true},
                 Case{nullptr, 0, 0, 0, false}, Case{twoDevices, 2, 2, 0, false},
                 Case{twoDevices, 2, -1, 0, false}, Case{twoDevices, 2, 1, 1, false},
                 Case{noModes, 1, 0, 0, false}}) {
    const K3DDevice* device = nullptr;
    const K3DDisplayMode* mode = nullptr;
    EXPECT_EQ(ChosenDisplay(c.devices, c.count, c.device, c.mode, &device, &mode), c.found)
        << "device " << c.device << " mode " << c.mode;
    if (c.found) {
      // Addresses are compared, so the results must point into the caller's own arrays and not at
      // copies.
      EXPECT_EQ(device, &c.devices[c.device]);
      EXPECT_EQ(mode, &c.devices[c.device].modes[c.mode]);
    }
  }
}

}  // namespace
