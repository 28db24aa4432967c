// show-figures: runs the show as start-up runs it after the dialog, on the first display mode
// and the default sound device, and prints what its frames cost:
//   - the time from the dialog's Enter to the first frame presented, with the share of it
//     that the render window's own creation took;
//   - frames per second of the show, and the split of a frame's time into the main thread's
//     own work, the request hand-off to the window thread and back, and the window thread's
//     drawing;
//   - frames per second of an empty frame (clear and swap) in the same run;
//   - how often a redraw of the credits added more than one character at once.
// The hand-off is measured with a request that the window thread answers without drawing,
// made once after every frame through the same posted message and named signal as a render.
//
// Usage (under a display whose first mode is the size wanted, e.g. tests/support/xvfb-run --size
// 640x480):  show-figures [--seconds S] [--empty-frames N] [--no-sound]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/message_handler.h"
#include "services/clock.h"
#include "services/exit.h"
#include "app/setup_dialog.h"
#include "app/startup.h"
#include "effect/effect_loop.h"
#include "effect/scene.h"
#include "effect/timeline.h"
#include "platform/signal.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "sound/kss.h"
#include "tools/option-values/option_values.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kHandOffRequest = PLATFORM_WM_USER + 300;
constexpr char kHandOffSignal[] = "Emberbox figures hand-off";

struct Options {
  double seconds = 50;     // of the show: long enough for all the credits to be typed
  int emptyFrames = 2000;
  bool sound = true;
};

double Milliseconds(Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

// Answers the hand-off request on the window thread, and passes everything else on.
intptr_t FiguresHandler(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
  if (message != kHandOffRequest) return ApplicationMessageHandler(window, message, wParam, lParam);
  PlatformSignal* signal = PlatformOpenSignal(kHandOffSignal);
  if (signal) {
    PlatformSetSignal(signal);
    PlatformCloseSignal(signal);
  }
  return 0;
}

Clock::duration HandOff(PlatformSignal* answered) {
  const Clock::time_point start = Clock::now();
  PlatformPostMessage(EngineInstance->GetWindow(), kHandOffRequest, 0, 0);
  PlatformWaitSignal(answered, 5000);
  return Clock::now() - start;
}

[[noreturn]] void RefuseOptions(const char* why) {
  if (*why) std::fprintf(stderr, "show-figures: %s\n", why);
  std::fprintf(stderr, "usage: show-figures [--seconds S] [--empty-frames N] [--no-sound]\n");
  std::exit(2);
}

// Options as "--name value" or "--name=value", the numbers decimal and in range.
Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name;
    const char* value = SplitOption(argv[i], &name);
    if (name == "--no-sound") {
      if (value) RefuseOptions("--no-sound takes no value");
      options.sound = false;
      continue;
    }
    if (name != "--seconds" && name != "--empty-frames") RefuseOptions("");
    if (!value && i + 1 < argc) value = argv[++i];
    if (!value) RefuseOptions((name + " needs a value").c_str());
    int32_t frames = 0;
    const bool good = name == "--seconds" ? ParseSeconds(value, 3600, &options.seconds)
                                          : ParseInteger(value, 1, 1000000, &frames);
    if (!good) RefuseOptions((name + " " + value + ": out of range").c_str());
    if (name == "--empty-frames") options.emptyFrames = frames;
  }
  return options;
}

// What the dialog leaves when Enter is pressed at once.
void ChooseDefaults(bool sound) {
  setupChoices = {};
  setupChoices.soundDevice = sound ? KSS_GetDefaultDevice() : 0;
  setupChoices.soundFormat = SoundResolutions[0].format;
  setupChoices.soundFrequency = SoundResolutions[0].frequency;
}

struct FrameTotals {
  int frames = 0;
  Clock::duration own{}, render{}, handOff{};
  int redraws = 0;
  int redrawsOfSeveralCharacters = 0;
};

void RunShowFrames(const Options& options, PlatformSignal* answered, FrameTotals* totals) {
  const Clock::time_point end =
      Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(options.seconds * 1000));
  while (Clock::now() < end && !EscapePressed.load()) {
    const size_t before = std::strlen(ShownCredits());
    const Clock::time_point start = Clock::now();
    PrepareFrame();
    const Clock::time_point prepared = Clock::now();
    EngineInstance->Render(Show.scene);
    const Clock::time_point rendered = Clock::now();
    totals->own += prepared - start;
    totals->render += rendered - prepared;
    totals->handOff += HandOff(answered);
    totals->frames++;
    const size_t after = std::strlen(ShownCredits());
    if (after != before) totals->redraws++;
    if (after > before + 1 && before > 0) totals->redrawsOfSeveralCharacters++;
  }
}

double EmptyFramesPerSecond(int frames) {
  K3DScene* empty = EngineInstance->NewScene(1, 0);
  empty->SetActiveCamera(empty->GetCamera(0));
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i) EngineInstance->Render(empty);
  return frames / std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(const FrameTotals& totals, double showSeconds, double profiledFps, double emptyFps) {
  const double n = totals.frames;
  const double own = Milliseconds(totals.own) / n;
  const double handOff = Milliseconds(totals.handOff) / n;
  const double drawing = Milliseconds(totals.render) / n - handOff;
  const double frame = own + Milliseconds(totals.render) / n;
  std::printf("show: %d frames in %.1f s, %.1f frames per second (profiling counters: %.1f)\n",
              totals.frames, showSeconds, n / showSeconds, profiledFps);
  std::printf("frame: %.2f ms = own work %.2f ms (%.1f%%) + hand-off %.3f ms (%.1f%%) + drawing "
              "%.2f ms (%.1f%%)\n",
              frame, own, 100 * own / frame, handOff, 100 * handOff / frame, drawing,
              100 * drawing / frame);
  std::printf("own work and hand-off: %.1f%% of the frame\n", 100 * (own + handOff) / frame);
  std::printf("empty frame (clear and swap): %.1f frames per second\n", emptyFps);
  std::printf("credits redraws: %d, of which %d added more than one character\n", totals.redraws,
              totals.redrawsOfSeveralCharacters);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ReadOptions(argc, argv);
  CreateEngine();
  if (!KSS_EnumerateDevices()) ExitApplication("Could not enumerate KSS devices");
  if (!StartApplicationClock())
    ExitApplication("Your hardware does not support a high resolution timer");
  ChooseDefaults(options.sound);

  // From here on it is what Enter in the dialog sets going.
  const Clock::time_point entered = Clock::now();
  StartEngine();
  const Clock::time_point windowMade = Clock::now();
  EngineInstance->SetMessageHandler(FiguresHandler);
  StartSound();
  const Clock::time_point soundStarted = Clock::now();
  KSSModule* module = LoadMusic();
  const Clock::time_point musicLoaded = Clock::now();
  BuildScene();
  const Clock::time_point sceneBuilt = Clock::now();
  StartMusic(module);
  EngineInstance->StartProfiling();
  StartEffect();
  PrepareFrame();
  const Clock::time_point firstPrepared = Clock::now();
  EngineInstance->Render(Show.scene);
  const Clock::time_point firstFrame = Clock::now();
  std::printf("display: %d x %d; sound device: %s\n", EngineInstance->width,
              EngineInstance->height, KSS_GetDeviceName(setupChoices.soundDevice));
  std::printf("Enter to first frame: %.1f ms, of which the window's creation %.1f ms: "
              "%.1f ms beyond it\n",
              Milliseconds(firstFrame - entered), Milliseconds(windowMade - entered),
              Milliseconds(firstFrame - windowMade));
  std::printf("  beyond it: sound start %.1f ms, music load %.1f ms, scene %.1f ms, first frame's "
              "own work %.1f ms (teletype set-up included), its drawing %.1f ms\n",
              Milliseconds(soundStarted - windowMade), Milliseconds(musicLoaded - soundStarted),
              Milliseconds(sceneBuilt - musicLoaded), Milliseconds(firstPrepared - sceneBuilt),
              Milliseconds(firstFrame - firstPrepared));

  PlatformSignal* answered = PlatformCreateSignal(kHandOffSignal);
  FrameTotals totals;
  const Clock::time_point showStart = Clock::now();
  RunShowFrames(options, answered, &totals);
  const double showSeconds = std::chrono::duration<double>(Clock::now() - showStart).count();
  EngineInstance->StopProfiling();
  const double profiledFps = EngineInstance->GetFramesPerSecond();
  const double emptyFps = EmptyFramesPerSecond(options.emptyFrames);
  PlatformCloseSignal(answered);
  Report(totals, showSeconds, profiledFps, emptyFps);
  std::fflush(stdout);
  ExitApplication(nullptr);
}
