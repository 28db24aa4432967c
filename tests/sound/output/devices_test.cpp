// The device list through SDL's audio subsystem, with its test drivers: the dummy driver names
// one device, and an audio system that cannot start leaves only the silent device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sound/kss.h"

namespace {

std::vector<std::string> ListDevices(const char* audioDriver) {
  setenv("SDL_AUDIODRIVER", audioDriver, 1);
  std::vector<std::string> names;
  if (!KSS_EnumerateDevices()) return {"failed"};
  for (int32_t i = 0; i < KSS_GetDeviceCount(); ++i) names.push_back(KSS_GetDeviceName(i));
  return names;
}

TEST(SoundDevicesOfSDL, FollowNoSoundWithTheDevicesSDLNames) {
  EXPECT_EQ(ListDevices("dummy"),
            (std::vector<std::string>{"No Sound", "System audio output device"}));
  EXPECT_EQ(KSS_GetDefaultDevice(), 1);
}

TEST(SoundDevicesOfSDL, AreJustNoSoundWithoutAWorkingAudioSystem) {
  EXPECT_EQ(ListDevices("no-such-driver"), (std::vector<std::string>{"No Sound"}));
  EXPECT_EQ(KSS_GetDefaultDevice(), 0);
}

}  // namespace
