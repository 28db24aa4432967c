// SEAMS, replaced when the effect lands: no scene, and a main loop that only waits for Escape,
// so that start-up and shutdown can run from end to end before there is anything to draw.
#include "app/effect_seams.h"

#include <chrono>
#include <thread>

#include "app/services/exit.h"

void BuildScene() {}

void RunEffect() {
  while (!EscapePressed.load(std::memory_order_relaxed))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ExitApplication(nullptr);
}
