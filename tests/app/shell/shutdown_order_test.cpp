// A fatal error once the engine and the sound system both run: the real render window and the
// real streaming driver are torn down sound first, engine second, and only then does the
// message show.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "services/clock.h"
#include "services/exit.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "sound/kss.h"

namespace {

// Says, as it is killed, whether the sound system still has its devices (KSS_Shutdown forgets
// them).
class WitnessEngine : public K3DInstance {
 public:
  int32_t Kill() override {
    std::fprintf(stderr, "engine killed, sound devices %s\n",
                 KSS_GetDeviceCount() > 0 ? "still listed" : "forgotten");
    return K3DInstance::Kill();
  }
};

void StartBothThenFail() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  CreateEngine();
  EngineInstance = new WitnessEngine;  // on the device list CreateEngine made
  ASSERT_EQ(KSS_EnumerateDevices(), 1);
  ASSERT_EQ(StartApplicationClock(), 1);
  setupChoices = {};
  setupChoices.soundDevice = KSS_GetDefaultDevice();
  setupChoices.soundFormat = 3;
  setupChoices.soundFrequency = 44100;
  StartEngine();
  StartSound();
  std::fprintf(stderr, "running: %d\n", RunningFlags);
  ExitApplication("Could not load KSS IT module");
}

TEST(FatalError, ShutsTheSoundDownBeforeTheEngineAndThenShowsTheMessage) {
  EXPECT_EXIT(StartBothThenFail(), testing::ExitedWithCode(1),
              "running: 3\n(.*\n)*engine killed, sound devices forgotten\n"
              "Korvo Umbra Nox Demo Error: Could not load KSS IT module\n$");
}

}  // namespace
