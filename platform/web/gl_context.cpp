// The canvas's WebGL 1 context, on the browser's main thread. The renderer's OpenGL 1.1 calls
// reach it through platform/web/gl_immediate.cpp.
#include "platform/gl_context.h"

#include <emscripten/html5_webgl.h>

#include "web.h"

PlatformGlContext* PlatformCreateGlContext(PlatformWindow*) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.alpha = EM_FALSE;  // the page behind must not show through where alpha is low
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;
  attributes.premultipliedAlpha = EM_FALSE;
  attributes.preserveDrawingBuffer = EM_FALSE;
  attributes.majorVersion = 1;
  attributes.minorVersion = 0;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kWebCanvas, &attributes);
  if (context <= 0) return nullptr;
  return reinterpret_cast<PlatformGlContext*>(static_cast<intptr_t>(context));
}

static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE HandleOf(PlatformGlContext* context) {
  return static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<intptr_t>(context));
}

int32_t PlatformMakeGlContextCurrent(PlatformWindow*, PlatformGlContext* context) {
  return emscripten_webgl_make_context_current(HandleOf(context)) == EMSCRIPTEN_RESULT_SUCCESS;
}

void PlatformReleaseGlContext(PlatformWindow*) { emscripten_webgl_make_context_current(0); }

void PlatformDeleteGlContext(PlatformGlContext* context) {
  emscripten_webgl_destroy_context(HandleOf(context));
}

// The browser shows what was drawn when the animation frame's callback returns.
void PlatformSwapBuffers(PlatformWindow*) {}

// Frames follow the display's refresh already.
int32_t PlatformSetSwapInterval(int32_t) { return 1; }
