// The exit routine: what runs is torn down in order, then the message, then the exit code.
#include "services/exit.h"

#include <cstdlib>

#include "engine/k3d.h"
#include "platform/message_box.h"
#include "sound/kss.h"

int32_t RunningFlags = 0;
K3DInstance* EngineInstance = nullptr;
std::atomic<int32_t> EscapePressed{0};

Teardown ChooseTeardown(int32_t runningFlags) {
  return {(runningFlags & RUNNING_SOUND) != 0, (runningFlags & RUNNING_ENGINE) != 0};
}

void ExitApplication(const char* message) {
  Teardown teardown = ChooseTeardown(RunningFlags);
  if (teardown.shutDownSound) KSS_Shutdown();
  if (teardown.killEngine && EngineInstance) {
    EngineInstance->Kill();
    delete EngineInstance;
    EngineInstance = nullptr;
  }
  RunningFlags = 0;
  if (message) {
    PlatformShowMessageBox("Korvo Umbra Nox Demo Error", message);
    std::exit(1);
  }
  std::exit(0);
}
