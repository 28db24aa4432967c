// The program's single exit, its running-subsystem flags and its end flag.
#pragma once

#include <atomic>
#include <cstdint>

class K3DInstance;

// Bits of RunningFlags: what ExitApplication must tear down.
enum : int32_t {
  RUNNING_ENGINE = 1,  // set right after the engine's Init succeeded
  RUNNING_SOUND = 2,   // set right after KSS_Init succeeded
};
extern int32_t RunningFlags;

// The engine instance the application created (null before start-up made it).
extern K3DInstance* EngineInstance;

// Set to 1 by the render window's message handler when Escape is typed or the window is asked
// to close; polled once per frame by the effect loop. Written once, so relaxed order suffices.
extern std::atomic<int32_t> EscapePressed;

// What ExitApplication tears down for a value of RunningFlags: the sound system first (its
// silent driver ticks on the engine's window thread), then the engine.
struct Teardown {
  bool shutDownSound;
  bool killEngine;
};
Teardown ChooseTeardown(int32_t runningFlags);

// Shuts the sound system down if it runs, then kills and deletes the engine if it runs. With a
// message: shows it in the message box "Korvo Umbra Nox Demo Error" and exits with code 1;
// without (null): exits with code 0 silently. Never returns.
[[noreturn]] void ExitApplication(const char* message);
