// Display modes of the primary display through SDL. SDL ties a fullscreen mode to the window
// that shows it: switching means giving the window a mode and making it fullscreen, and
// restoring means taking the window out of fullscreen (or destroying it).
#include "platform/display_modes.h"

#include "sdl_window.h"

static PlatformDisplayMode FromSdl(const SDL_DisplayMode& mode) {
  return {mode.w, mode.h, static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate};
}

int32_t PlatformGetDisplayMode(int32_t index, PlatformDisplayMode* mode) {
  SDL_DisplayMode sdlMode;
  if (index < 0 || SDL_GetDisplayMode(0, index, &sdlMode) != 0) return 0;
  *mode = FromSdl(sdlMode);
  return 1;
}

static bool Matches(const PlatformDisplayMode& listed, const PlatformDisplayMode& wanted,
                    bool compareRefresh) {
  return listed.width == wanted.width && listed.height == wanted.height &&
         listed.bitsPerPixel == wanted.bitsPerPixel &&
         (!compareRefresh || listed.refreshRate == wanted.refreshRate);
}

int32_t PlatformChangeDisplayMode(PlatformWindow* window, const PlatformDisplayMode& mode,
                                  uint32_t fields) {
  SDL_DisplayMode current;
  if (SDL_GetCurrentDisplayMode(0, &current) != 0) return 0;
  PlatformDisplayMode wanted = FromSdl(current);
  if (fields & PLATFORM_MODE_SIZE) {
    wanted.width = mode.width;
    wanted.height = mode.height;
  }
  if (fields & PLATFORM_MODE_DEPTH) wanted.bitsPerPixel = mode.bitsPerPixel;
  if (fields & PLATFORM_MODE_REFRESH) wanted.refreshRate = mode.refreshRate;
  bool compareRefresh = (fields & PLATFORM_MODE_REFRESH) != 0;

  int count = SDL_GetNumDisplayModes(0);
  for (int index = 0; index < count; index++) {
    SDL_DisplayMode listed;
    if (SDL_GetDisplayMode(0, index, &listed) != 0) continue;
    if (!Matches(FromSdl(listed), wanted, compareRefresh)) continue;
    SDL_Window* sdlWindow = SdlWindowOf(window);
    if (SDL_SetWindowDisplayMode(sdlWindow, &listed) != 0) return 0;
    return SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) == 0 ? 1 : 0;
  }
  return 0;
}

void PlatformRestoreDisplayMode() {
  ForEachLiveSdlWindow([](SDL_Window* window) { SDL_SetWindowFullscreen(window, 0); });
}
