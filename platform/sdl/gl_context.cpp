// OpenGL contexts through SDL.
#include "platform/gl_context.h"

#include "sdl_window.h"

// The handle is SDL's own context pointer under another type, so SDL's null on failure passes
// straight through.
PlatformGlContext* PlatformCreateGlContext(PlatformWindow* window) {
  return static_cast<PlatformGlContext*>(SDL_GL_CreateContext(SdlWindowOf(window)));
}

int32_t PlatformMakeGlContextCurrent(PlatformWindow* window, PlatformGlContext* context) {
  return SDL_GL_MakeCurrent(SdlWindowOf(window), context) == 0 ? 1 : 0;
}

// A null window is allowed; the null context is what does the releasing.
void PlatformReleaseGlContext(PlatformWindow* window) {
  SDL_GL_MakeCurrent(window ? SdlWindowOf(window) : nullptr, nullptr);
}

void PlatformDeleteGlContext(PlatformGlContext* context) { SDL_GL_DeleteContext(context); }

void PlatformSwapBuffers(PlatformWindow* window) { SDL_GL_SwapWindow(SdlWindowOf(window)); }

// Applies to the current context, so make one current first; SDL's 0 for success becomes 1.
int32_t PlatformSetSwapInterval(int32_t interval) {
  return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0;
}
