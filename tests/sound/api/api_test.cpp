// The sound system's front door on recording drivers, with the real mixer behind it: the
// device list and its names, the selection, the set-up clamps, which driver and mixer format
// each device gets, the failure codes, and the shutdown order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_output.h"
#include "sound/api.h"
#include "sound/api_state.h"
#include "sound/kss.h"
#include "sound/kss_drivers.h"

namespace {

using Calls = std::vector<std::string>;

// What the mixer was last given by the first set-up stage and by the second.
std::string MixerPreInit() {
  // The mixer here is the real one and records no calls, so its settings are read back from its
  // state and put into text like the recorded driver calls.
  const kss::MixerState* mixer = kss::PublicState();
  return Format("mixer preinit %d %d %d", mixer->silentTickLimit, mixer->feedbackShift,
                mixer->ringLength);
}
std::string MixerSetup() {
  const kss::MixerState* mixer = kss::PublicState();
  return Format("mixer setup %d %d %d", mixer->format, mixer->rate, mixer->voiceCount);
}

std::vector<std::string> DeviceNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < KSS_GetDeviceCount(); ++i) names.push_back(KSS_GetDeviceName(i));
  return names;
}

// Back to the state before any listing, through the public operations only: a shutdown
// forgets the devices and the selection.
void ForgetEverything() {
  // The order matters: a selection needs a listing, and a shutdown is refused without a selection.
  // The last reset drops what the shutdown recorded and moves the log start to the present end of
  // the log.
  world = World{};
  KSS_EnumerateDevices();
  KSS_SetDevice(0);
  KSS_Shutdown();
  world = World{};
}

// Lists the given devices, selects one and runs the first set-up stage as the application does.
void SelectDevice(std::vector<const char*> devices, int32_t index) {
  world.devices = std::move(devices);
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  ASSERT_EQ(KSS_SetDevice(index), 1);
  // The 500 is the buffer length in milliseconds, which comes back as the last number of the
  // expected stream calls.
  ASSERT_EQ(KSS_PreInit(300, 500, 1, 2048), 1);
  world.calls.clear();
}

// ---------------------------------------------------------------------------------------------
// Devices

TEST(SoundDevices, ListNoSoundFirstThenThePlatformsDevices) {
  const struct {
    std::vector<const char*> platform;
    std::vector<std::string> names;
    int32_t defaultDevice;
  } cases[] = {
      {{}, {"No Sound"}, 0},
      {{"Speakers"}, {"No Sound", "Speakers"}, 1},
      {{"Speakers", "HDMI"}, {"No Sound", "Speakers", "HDMI"}, 1},
      {{nullptr}, {"No Sound", "Primary Sound Driver"}, 1},
  };
  for (const auto& c : cases) {
    // A new World takes the log's current length as its start, so NewLogLines returns only the
    // lines of this listing.
    world = World{};
    world.devices = c.platform;
    ASSERT_EQ(KSS_EnumerateDevices(), 1);
    EXPECT_EQ(DeviceNames(), c.names);
    EXPECT_EQ(KSS_GetDefaultDevice(), c.defaultDevice);
    std::vector<std::string> logged;
    // Starts at 1 because No Sound is the front door's own entry and isn't logged.
    for (size_t i = 1; i < c.names.size(); ++i)
      logged.push_back("Found device : " + c.names[i] + "\n");
    EXPECT_EQ(NewLogLines(), logged);
  }
  // Relies on the unnamed device being the last case, whose listing is still in place.
  EXPECT_EQ(deviceList->description, std::string("Primary Sound Driver"));
  EXPECT_EQ(deviceList->openName, nullptr) << "the default device is opened without a name";
}

TEST(SoundDevices, KeepEveryNameInASlotAsWideAsTheLongest) {
  world = World{};
  world.devices = {"Speakers"};
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  // The distance between two neighbouring names is the slot width: the 8 characters of No Sound
  // and the terminating zero make 9.
  EXPECT_EQ(KSS_GetDeviceName(1) - KSS_GetDeviceName(0), 9) << "at least the width of No Sound";
  world.devices = {"Speakers", "A rather long device description"};
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  EXPECT_EQ(KSS_GetDeviceName(1) - KSS_GetDeviceName(0), 33);
  EXPECT_EQ(KSS_GetDeviceName(2) - KSS_GetDeviceName(1), 33);
  EXPECT_EQ(KSS_GetDeviceCount(), 3) << "a second listing replaces the first";
  EXPECT_EQ(deviceList->openName, std::string("Speakers"));
}

TEST(SoundDevices, NameBadIndexesAsABadSelection) {
  ForgetEverything();
  EXPECT_EQ(KSS_GetDeviceCount(), -1);
  EXPECT_STREQ(KSS_GetDeviceName(0), "[KSS] Bad device selection") << "before the listing";
  world.devices = {"Speakers"};
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  EXPECT_STREQ(KSS_GetDeviceName(-1), "[KSS] Bad device selection");
  EXPECT_STREQ(KSS_GetDeviceName(2), "[KSS] Bad device selection");
}

TEST(SoundDevices, FailWithCode48WhenThePlatformCannotListThem) {
  world = World{};
  world.listFails = true;
  EXPECT_EQ(KSS_EnumerateDevices(), 0);
  EXPECT_EQ(KSS_LastError, KSS_ERROR_DIRECT_SOUND);
  // A failed listing differs from an empty one, which still counts No Sound and gives 1.
  EXPECT_EQ(KSS_GetDeviceCount(), -1);
}

TEST(SoundDevices, RefuseASelectionOutsideTheListAndKeepTheLastOne) {
  world = World{};
  SelectDevice({"Speakers"}, 1);
  // Put in by hand: if a refused selection wrote a code of its own, the 7 would be gone.
  KSS_LastError = 7;
  EXPECT_EQ(KSS_SetDevice(2), 0);
  EXPECT_EQ(KSS_SetDevice(-1), 0);
  EXPECT_EQ(KSS_LastError, 7) << "the code is not touched";
  ASSERT_EQ(KSS_Init(kWindow, 3, 44100, 32), 1);
  EXPECT_EQ(world.calls.front(), "stream window Speakers 44100 3 500")
      << "device 1 is still chosen";
}

// ---------------------------------------------------------------------------------------------
// Set-up

TEST(SoundSetup, ClampsThePreInitialisationValues) {
  // The four inputs go in as silent, buffer, shift, ring. The rows show silent held to 1 to
  // 100000, buffer to 200 to 10000 and shift to 1 to 4, each moved to the nearer limit, while a
  // ring of 9000 or -1 becomes 0 instead.
  const struct {
    int32_t silent, buffer, shift, ring;
    std::string mixer;
    int32_t bufferMs;
  } cases[] = {
      {0, 50, 9, 9000, "mixer preinit 1 4 0", 200},
      {300, 1000, 1, 2048, "mixer preinit 300 1 2048", 1000},
      {200000, 20000, 0, -1, "mixer preinit 100000 1 0", 10000},
      {100000, 10000, 4, 8192, "mixer preinit 100000 4 8192", 10000},
  };
  for (const auto& c : cases) {
    world = World{};
    world.devices = {"Speakers"};
    ASSERT_EQ(KSS_EnumerateDevices(), 1);
    ASSERT_EQ(KSS_SetDevice(1), 1);
    KSS_LastError = KSS_ERROR_CONVENIENCE;
    EXPECT_EQ(KSS_PreInit(c.silent, c.buffer, c.shift, c.ring), 1);
    EXPECT_EQ(KSS_LastError, KSS_ERROR_NONE);
    EXPECT_EQ(MixerPreInit(), c.mixer);
    // The buffer length isn't part of the mixer's text; it shows only in the driver's start
    // request, so KSS_Init has to run: 50 comes out as 200.
    ASSERT_EQ(KSS_Init(kWindow, 1, 22050, 16), 1);
    EXPECT_EQ(world.calls, (Calls{Format("stream window Speakers 22050 1 %d", c.bufferMs)}));
    EXPECT_EQ(MixerSetup(), "mixer setup 1 22050 16");
  }
}

TEST(SoundSetup, RunsNoSoundAs8BitMonoAt1000Hz) {
  world = World{};
  SelectDevice({"Speakers"}, 0);
  EXPECT_EQ(KSS_Init(kWindow, 3, 44100, 32), 1);
  EXPECT_EQ(world.calls, (Calls{"silent window"}));
  // Format 3 and 44100 Hz are replaced by 0 and 1000, but the 32 voices asked for are kept.
  EXPECT_EQ(MixerSetup(), "mixer setup 0 1000 32");
}

TEST(SoundSetup, OpensTheChosenDeviceThroughTheStreamingDriver) {
  world = World{};
  SelectDevice({"Speakers", "HDMI"}, 2);
  EXPECT_EQ(KSS_Init(kWindow, 2, 48000, 32), 1);
  // Index 2 counts No Sound as 0, while the request counts from the head of deviceList. The front
  // door must pass 1, and the recording driver walks one entry on from Speakers to HDMI; passing 2
  // would give "none".
  EXPECT_EQ(world.calls, (Calls{"stream window HDMI 48000 2 500"}));
  EXPECT_EQ(MixerSetup(), "mixer setup 2 48000 32");
}

TEST(SoundSetup, LeavesTheCodeOfEachFailure) {
  const struct {
    const char* what;
    int32_t device;
    void (*arrange)(World&);
    int32_t voices;
    int32_t code;
  } cases[] = {
      {"silent driver fails", 0, [](World& w) { w.silentStartResult = OUTPUT_FAILED; }, 32, 49},
      {"streaming driver fails", 1, [](World& w) { w.streamingStartResult = OUTPUT_FAILED; },
       32, 48},
      {"streaming driver refuses the parameters", 1,
       [](World& w) { w.streamingStartResult = OUTPUT_BAD_PARAMETERS; }, 32, 37},
      {"streaming driver finds no such device", 1,
       [](World& w) { w.streamingStartResult = OUTPUT_NO_DEVICE; }, 32, 32},
      {"mixer refuses the voice count", 1, [](World&) {}, -1, 37},
  };
  for (const auto& c : cases) {
    world = World{};
    SelectDevice({"Speakers"}, c.device);
    c.arrange(world);
    // In the last case the driver results stay at their defaults and only the -1 voices fail, with
    // the same code 37 as refused parameters.
    EXPECT_EQ(KSS_Init(kWindow, 3, 44100, c.voices), 0) << c.what;
    EXPECT_EQ(KSS_LastError, c.code) << c.what;
  }
}

TEST(SoundSetup, RefusesToStartWithoutASelection) {
  ForgetEverything();
  world.devices = {"Speakers"};
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  // Listing alone doesn't select, though KSS_GetDefaultDevice has a device to offer by then; the
  // refusal comes before a driver is touched.
  EXPECT_EQ(KSS_Init(kWindow, 3, 44100, 32), 0);
  EXPECT_EQ(KSS_LastError, KSS_ERROR_BAD_DEVICE);
  EXPECT_TRUE(world.calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Shutdown

TEST(SoundShutdown, RefusesWithoutASelection) {
  ForgetEverything();
  EXPECT_EQ(KSS_Shutdown(), 0);
  EXPECT_EQ(KSS_LastError, KSS_ERROR_BAD_DEVICE);
  EXPECT_TRUE(world.calls.empty());
}

TEST(SoundShutdown, StopsTheDriverThenLetsAMixFinishBeforeTheMixerGoes) {
  world = World{};
  SelectDevice({"Speakers"}, 0);
  ASSERT_EQ(KSS_Init(kWindow, 3, 44100, 32), 1);
  world.calls.clear();
  KSS_LastError = KSS_ERROR_CONVENIENCE;  // an earlier, unrelated failure
  // Success must come from the shutdown's own steps, not from the stale code above.
  EXPECT_EQ(KSS_Shutdown(), 1);
  // Taken before the checks so that their time doesn't count; stoppedAt is set inside the
  // recording driver's stop, so the difference is the wait within KSS_Shutdown.
  const auto returnedAt = std::chrono::steady_clock::now();
  EXPECT_EQ(world.calls, (Calls{"stop silent"}));
  EXPECT_GE(returnedAt - world.stoppedAt, std::chrono::milliseconds(200))
      << "a mix call in progress gets its time before the mixer goes";
  EXPECT_FALSE(kss::PublicState()->ready) << "the mixer is released";
  EXPECT_EQ(KSS_MixerRate(), 0);
  EXPECT_EQ(KSS_GetDeviceCount(), -1) << "the names are gone";
  EXPECT_STREQ(KSS_GetDeviceName(0), "[KSS] Bad device selection");
  EXPECT_EQ(deviceList, nullptr);
  EXPECT_EQ(KSS_Shutdown(), 0) << "nothing is left to shut down";
}

TEST(SoundShutdown, StopsTheStreamingDriverAndReportsItsFailure) {
  world = World{};
  SelectDevice({"Speakers"}, 1);
  ASSERT_EQ(KSS_Init(kWindow, 3, 44100, 32), 1);
  world.calls.clear();
  world.streamingStopFails = true;
  // The failure is reported, yet the stop is tried just once and the release goes on.
  EXPECT_EQ(KSS_Shutdown(), 0);
  EXPECT_EQ(KSS_LastError, KSS_ERROR_DIRECT_SOUND);
  EXPECT_EQ(world.calls, (Calls{"stop stream"}));
  EXPECT_FALSE(kss::PublicState()->ready) << "the mixer is released all the same";
}

}  // namespace
