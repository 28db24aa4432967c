// The front door on the null driver, in both places, with the real mixer behind it: the test
// calls KSS_Mix itself. Each device leaves the mixer at the rate, format and voice count it
// calls for, and a module loaded afterwards gets that many voices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/api.h"
#include "sound/it_loader.h"
#include "sound/kss.h"
#include "sound/kss_drivers.h"
#include "tests/support/itwriter/it_writer.h"
#include "tests/support/scratch/scratch_folder.h"

namespace {

void StartDevice(int32_t device, int32_t format, int32_t rate, int32_t voices) {
  static const std::string stateFolder = MakeScratchFolder("kss-api-");
  SetEnvironment("XDG_STATE_HOME", stateFolder.c_str());  // the device list is logged
  InstallOutputDrivers(&kNullDriver, &kNullDriver);
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  ASSERT_EQ(KSS_GetDeviceCount(), 2);
  EXPECT_EQ(std::string(KSS_GetDeviceName(1)), "Null output");
  ASSERT_EQ(KSS_SetDevice(device), 1);
  ASSERT_EQ(KSS_PreInit(300, 1000, 1, 2048), 1);
  ASSERT_EQ(KSS_Init(nullptr, format, rate, voices), 1);
}

// What KSS_Mix writes while nothing plays: the silence of the mixer's output format.
std::vector<uint8_t> Silence() {
  std::vector<uint8_t> out(8, 0x55);
  KSS_Mix(8, out.data());
  return out;
}

int32_t VoicesOfALoadedModule() {
  std::vector<uint8_t> image = itwriter::WriteModule(itwriter::TinyModule());
  KSSModule* module = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
  int32_t voices = module ? module->voiceCount : -1;
  ReleaseModule(module);
  return voices;
}

TEST(SoundSetupWithMixer, RunsNoSoundAs8BitMonoAt1000HzWhateverTheCallerAsks) {
  StartDevice(0, KSS_FORMAT_16BIT_STEREO, 44100, 32);
  EXPECT_EQ(KSS_MixerRate(), 1000);
  EXPECT_EQ(KSS_MixerVoiceCount(), 32);
  EXPECT_EQ(Silence(), std::vector<uint8_t>(8, 0x80)) << "8-bit silence";
  EXPECT_EQ(VoicesOfALoadedModule(), 32);
  EXPECT_EQ(KSS_Shutdown(), 1);
}

TEST(SoundSetupWithMixer, GivesAStreamingDeviceTheCallersFormatAndRate) {
  StartDevice(1, KSS_FORMAT_16BIT_STEREO, 22050, 24);
  EXPECT_EQ(KSS_MixerRate(), 22050);
  EXPECT_EQ(KSS_MixerVoiceCount(), 24);
  EXPECT_EQ(Silence(), std::vector<uint8_t>(8, 0x00)) << "16-bit silence";
  EXPECT_EQ(VoicesOfALoadedModule(), 24);
  EXPECT_EQ(KSS_Shutdown(), 1);
}

}  // namespace
