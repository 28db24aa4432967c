// The program's start-up: engine, sound devices, clock, setup dialog, engine window, sound
// system, music, scene, and then the effect. Every failure ends the program through
// ExitApplication with a text of its own; nothing is retried.
#pragma once

#include "engine/k3d.h"

[[noreturn]] void RunStartup();

// The display device and mode the viewer chose, or false when the engine offered none that
// the choices can name.
bool ChosenDisplay(const K3DDevice* devices, int32_t deviceCount, int32_t deviceIndex,
                   int32_t modeIndex, const K3DDevice** device, const K3DDisplayMode** mode);
