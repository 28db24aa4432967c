// What the OpenGL and display-mode parts of the SDL backend need from its windows.
#pragma once

#include <SDL.h>

struct PlatformWindow;

SDL_Window* SdlWindowOf(PlatformWindow* window);
void ForEachLiveSdlWindow(void (*visit)(SDL_Window* window));
// Wakes the message loop of every live window (from any thread).
void WakeEveryWindowLoop();
