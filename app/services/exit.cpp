#include "app/services/exit.h"

#include <cstdlib>

#include "engine/k3d.h"
#include "platform/message_box.h"
#include "sound/kss.h"

int32_t RunningFlags = 0;
K3DInstance* EngineInstance = nullptr;
std::atomic<int32_t> EscapePressed{0};

void ExitApplication(const char* message) {
  // The sound goes first: its silent driver ticks on the engine's window thread.
  if (RunningFlags & RUNNING_SOUND) KSS_Shutdown();
  if ((RunningFlags & RUNNING_ENGINE) && EngineInstance) {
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
