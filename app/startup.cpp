// The start-up sequence, in the order the subsystems depend on each other. RunningFlags records
// what has been started, so that ExitApplication tears down exactly that.
#include "app/startup.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "app/message_handler.h"
#include "services/clock.h"
#include "services/exit.h"
#include "services/file_store.h"
#include "services/show_sound.h"
#include "app/setup_dialog.h"
#include "effect/effect_loop.h"
#include "effect/scene.h"
#include "platform/dialog.h"
#include "platform/thread.h"
#include "sound/kss.h"

namespace {

K3DDevice* displayDevices = nullptr;  // the engine's list, null when it could not make one
int32_t displayDeviceCount = 0;

// The message for a dialog that cannot be shown, with the platform's reason when it has one.
[[noreturn]] void ExitForWantOfDisplay(const char* problem) {
  static char message[256];
  std::snprintf(message, sizeof message, problem ? "%s (%s)" : "%s",
                "Could not open a display for the setup dialog", problem);
  ExitApplication(message);
}

void AskForSettings() {
  SetupDialogSources sources = {displayDevices, displayDeviceCount, KSS_GetDeviceCount,
                                KSS_GetDeviceName, KSS_GetDefaultDevice};
  intptr_t result = RunSetupDialog(&sources);
  if (result < 0) ExitForWantOfDisplay(PlatformDialogDisplayProblem());
  if (result == 0) ExitApplication(nullptr);
}

// The mixer's thread moves the order on; a look that sees an old value only waits once more.
void WaitForFirstOrder(KSSModule* module) {
  while (std::atomic_ref<int32_t>(module->currentOrder).load(std::memory_order_relaxed) != 0)
    PlatformSleep(100);
}

}  // namespace

void CreateEngine() {
  EngineInstance = new (std::nothrow) K3DInstance;
  if (!EngineInstance) ExitApplication("Could not create K3D OpenGL instance");
  if (!EngineInstance->EnumerateDevices(&displayDevices, &displayDeviceCount)) {
    displayDevices = nullptr;
    displayDeviceCount = 0;
  }
}

void StartEngine() {
  const K3DDevice* device = nullptr;
  const K3DDisplayMode* mode = nullptr;
  if (!ChosenDisplay(displayDevices, displayDeviceCount, setupChoices.deviceIndex,
                     setupChoices.modeIndex, &device, &mode))
    ExitApplication("Could not find a K3D display mode");
  EngineInstance->SetMessageHandler(ApplicationMessageHandler);
  if (!EngineInstance->Init(nullptr, device, mode))
    ExitApplication("Could not initialise K3D instance");
  RunningFlags |= RUNNING_ENGINE;
}

void StartSound() {
  if (!KSS_SetDevice(setupChoices.soundDevice)) ExitApplication("Could not set KSS device");
  if (!KSS_PreInit(kSilentTickLimit, BufferMilliseconds(setupChoices.bufferIndex), kFeedbackShift,
                   kFeedbackRingLength))
    ExitApplication("Could not pre-initialise KSS");
  if (!KSS_Init(EngineInstance->GetWindow(), setupChoices.soundFormat, setupChoices.soundFrequency,
                kMixingVoices))
    ExitApplication("Could not initialise KSS");
  RunningFlags |= RUNNING_SOUND;
}

KSSModule* LoadMusic() {
  const uint8_t* file = OpenFile(kMusicFile);
  if (!file) ExitApplication("Could not open 'Files\\DTCHIP02.IT'");
  KSSModule* module = KSS_LoadIT(file, GetFileSize(kMusicFile), 0);
  if (!module) ExitApplication("Could not load KSS IT module");
  CloseFile(file);  // the module keeps copies of all it needs
  module->mixVolume = kMusicMixVolume;
  return module;
}

void StartMusic(KSSModule* module) {
  KSS_PlayModule(module);
  WaitForFirstOrder(module);
}

bool ChosenDisplay(const K3DDevice* devices, int32_t deviceCount, int32_t deviceIndex,
                   int32_t modeIndex, const K3DDevice** device, const K3DDisplayMode** mode) {
  if (!devices || deviceIndex < 0 || deviceIndex >= deviceCount) return false;
  const K3DDevice& chosen = devices[deviceIndex];
  if (!chosen.modes || modeIndex < 0 || modeIndex >= chosen.modeCount) return false;
  *device = &chosen;
  *mode = &chosen.modes[modeIndex];
  return true;
}

void RunStartup() {
  // Before the engine and the sound system look for devices: their libraries would otherwise
  // fill standard error with their own complaints about the missing display and audio first.
  if (const char* problem = PlatformDialogDisplayProblem()) ExitForWantOfDisplay(problem);
  CreateEngine();
  if (!KSS_EnumerateDevices()) ExitApplication("Could not enumerate KSS devices");
  // The clock starts before the dialog, so the time spent in it counts too.
  if (!StartApplicationClock())
    ExitApplication("Your hardware does not support a high resolution timer");
  AskForSettings();
  StartEngine();
  StartSound();
  KSSModule* module = LoadMusic();
  BuildScene();
  StartMusic(module);
  EngineInstance->StartProfiling();
  RunEffect();
}
