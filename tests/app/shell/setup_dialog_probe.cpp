// Runs the setup dialog alone over a fixed device list, for tests that use the dialog as a
// viewer would, and prints the result and the choices when it ends.
#include <cstdio>

#include "app/setup_dialog.h"

namespace {

K3DDisplayMode firstModes[] = {{640, 480, 16}, {800, 600, 32}, {1024, 768, 32}};
K3DDisplayMode secondModes[] = {{320, 240, 16}};
K3DDevice devices[] = {{"Primary Display", firstModes, 3}, {"Second Display", secondModes, 1}};

const char* const soundDevices[] = {"No Sound", "Primary Sound Driver", "Null Output"};
int32_t SoundDeviceCount() { return 3; }
const char* SoundDeviceName(int32_t index) { return soundDevices[index]; }
int32_t DefaultSoundDevice() { return 1; }

}  // namespace

int main() {
  SetupDialogSources sources = {devices, 2, SoundDeviceCount, SoundDeviceName, DefaultSoundDevice};
  intptr_t result = RunSetupDialog(&sources);
  const SetupChoices& c = setupChoices;
  std::printf(
      "result=%d device=%d mode=%d sound=%d resolution=%d format=%d frequency=%d buffer=%d\n",
      static_cast<int>(result), c.deviceIndex, c.modeIndex, c.soundDevice, c.soundFormatIndex,
      c.soundFormat, c.soundFrequency, c.bufferIndex);
  return 0;
}
