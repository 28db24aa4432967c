// Offscreen OpenGL surfaces through EGL pbuffers. Mesa's surfaceless platform needs neither a
// display server nor a GPU (it falls back to its software rasteriser); other EGL drivers get
// their default display.
#include "platform/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <new>

// Creates an OpenGL context that draws into an EGL pbuffer, reads its pixels back and tears it
// down. Creation goes through display, configuration, surface and context in that order, each step
// needing the ones before it, and leaves the context current on the calling thread. The struct
// records what has been obtained so far, with the EGL_NO_ values marking the rest, so one destroy
// function serves both a finished surface and a half-made one.
struct PlatformOffscreenGl {
  EGLDisplay display;
  EGLSurface surface;
  EGLContext context;
  int32_t width;
  int32_t height;
};

namespace {

EGLDisplay OpenDisplay() {
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay) {
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // A display that cannot be initialised counts as none, and the default display is tried next.
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  }
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  return EGL_NO_DISPLAY;
}

bool ChooseConfig(EGLDisplay display, int32_t depthBits, EGLConfig* config) {
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                           EGL_DEPTH_SIZE, depthBits, EGL_NONE};
  EGLint found = 0;
  // eglChooseConfig also succeeds when nothing matches, so the count has to be checked too. The
  // colour and depth sizes asked for are minimums: 16 depth bits may yield a configuration with
  // 24.
  return eglChooseConfig(display, wanted, config, 1, &found) && found == 1;
}

// Releases whatever was made before the failing step; made may be null, which the destroy function
// accepts. The text stored in failure is a string literal, so the caller must not free it.
PlatformOffscreenGl* Fail(PlatformOffscreenGl* made, const char* step, const char** failure) {
  *failure = step;
  PlatformDestroyOffscreenGl(made);
  return nullptr;
}

}  // namespace

PlatformOffscreenGl* PlatformCreateOffscreenGl(int32_t width, int32_t height, int32_t depthBits,
                                               const char** failure) {
  PlatformOffscreenGl* made = new (std::nothrow)
      PlatformOffscreenGl{EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT, width, height};
  if (!made) return Fail(made, "out of memory", failure);
  made->display = OpenDisplay();
  if (made->display == EGL_NO_DISPLAY) return Fail(made, "no EGL display", failure);
  EGLConfig config;
  if (!ChooseConfig(made->display, depthBits, &config)) {
    return Fail(made, "no EGL configuration with 8-bit RGBA and depth for pbuffers", failure);
  }
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  made->surface = eglCreatePbufferSurface(made->display, config, size);
  if (made->surface == EGL_NO_SURFACE) return Fail(made, "no EGL pbuffer of that size", failure);
  // Must come before eglCreateContext, which makes a context for the bound API; EGL's initial one
  // is OpenGL ES.
  if (!eglBindAPI(EGL_OPENGL_API)) return Fail(made, "EGL offers no desktop OpenGL", failure);
  made->context = eglCreateContext(made->display, config, EGL_NO_CONTEXT, nullptr);
  if (made->context == EGL_NO_CONTEXT) return Fail(made, "no EGL OpenGL context", failure);
  if (!eglMakeCurrent(made->display, made->surface, made->surface, made->context)) {
    return Fail(made, "the EGL context cannot be made current", failure);
  }
  return made;
}

// Reads from the context current on this thread, so the surface's own must be current. At 4 bytes
// a pixel, 640 x 480 needs a buffer of 1,228,800 bytes; the bottom row comes first.
void PlatformReadOffscreenGl(PlatformOffscreenGl* surface, uint8_t* bgra) {
  glReadPixels(0, 0, surface->width, surface->height, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
}

void PlatformDestroyOffscreenGl(PlatformOffscreenGl* surface) {
  if (!surface) return;
  if (surface->display != EGL_NO_DISPLAY) {
    // EGL puts off destroying a context or surface that is still current, so both are released
    // first.
    eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface->context != EGL_NO_CONTEXT) eglDestroyContext(surface->display, surface->context);
    if (surface->surface != EGL_NO_SURFACE) eglDestroySurface(surface->display, surface->surface);
    eglTerminate(surface->display);
  }
  delete surface;
}
