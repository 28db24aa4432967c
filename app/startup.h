// The program's start-up: engine, sound devices, clock, setup dialog, engine window, sound
// system, music, scene, and then the effect. Every failure ends the program through
// ExitApplication with a text of its own; nothing is retried.
#pragma once

#include "engine/k3d.h"
#include "services/show_sound.h"  // the sound system's settings and the mixing voices
#include "sound/kss_types.h"

inline constexpr char kMusicFile[] = "Files\\DTCHIP02.IT";  // in the file store

[[noreturn]] void RunStartup();

// The steps of RunStartup, in its order, for tools and tests that run the show without the
// dialog (setupChoices then holds what the dialog would have left). Each ends the program
// through ExitApplication with its own text when it fails.
void CreateEngine();        // EngineInstance and its display device list
void StartEngine();         // the render window for the chosen device and mode
void StartSound();          // the chosen sound device, format, rate and buffer length
KSSModule* LoadMusic();     // the built-in module, at the show's mix volume
void StartMusic(KSSModule* module);

// The display device and mode the viewer chose, or false when the engine offered none that
// the choices can name.
bool ChosenDisplay(const K3DDevice* devices, int32_t deviceCount, int32_t deviceIndex,
                   int32_t modeIndex, const K3DDevice** device, const K3DDisplayMode** mode);
