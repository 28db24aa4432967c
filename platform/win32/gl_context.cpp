// OpenGL contexts through WGL on the render window's own device context.
//
// The pixel format is chosen here, after the window has been made and the display switched:
// which formats a device offers depends on the display's current depth.
#include "platform/gl_context.h"

#include <new>

#include "win32.h"

struct PlatformGlContext {
  HGLRC context;
  HWND window;
  HDC deviceContext;
};

// Only a failing choice counts: setting a format on a window that has one already fails
// harmlessly, and the context creation that follows tells whether the format works.
static bool SetPixelFormatOf(HDC deviceContext, const PlatformPixelFormat& wanted) {
  PIXELFORMATDESCRIPTOR descriptor{};
  descriptor.nSize = sizeof descriptor;
  descriptor.nVersion = 1;
  descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL |
                       (wanted.doubleBuffered ? PFD_DOUBLEBUFFER : 0);
  descriptor.iPixelType = PFD_TYPE_RGBA;
  descriptor.cColorBits = static_cast<BYTE>(wanted.colourBits);
  descriptor.cDepthBits = static_cast<BYTE>(wanted.depthBits);
  descriptor.cAccumBits = 0;
  descriptor.cStencilBits = 0;
  int format = ChoosePixelFormat(deviceContext, &descriptor);
  if (format == 0) return false;
  SetPixelFormat(deviceContext, format, &descriptor);
  return true;
}

PlatformGlContext* PlatformCreateGlContext(PlatformWindow* window) {
  HWND handle = HwndOf(window);
  WindowRecord* record = WindowRecordOf(handle);
  if (!record) return nullptr;
  HDC deviceContext = GetDC(handle);
  if (!deviceContext) return nullptr;
  HGLRC context = nullptr;
  if (SetPixelFormatOf(deviceContext, record->pixelFormat))
    context = wglCreateContext(deviceContext);
  PlatformGlContext* result =
      context ? new (std::nothrow) PlatformGlContext{context, handle, deviceContext} : nullptr;
  if (!result) {
    if (context) wglDeleteContext(context);
    ReleaseDC(handle, deviceContext);
    return nullptr;
  }
  record->deviceContext = deviceContext;
  return result;
}

int32_t PlatformMakeGlContextCurrent(PlatformWindow*, PlatformGlContext* context) {
  return wglMakeCurrent(context->deviceContext, context->context) ? 1 : 0;
}

void PlatformReleaseGlContext(PlatformWindow*) { wglMakeCurrent(nullptr, nullptr); }

// The device context goes with the OpenGL context, in that order.
void PlatformDeleteGlContext(PlatformGlContext* context) {
  wglDeleteContext(context->context);
  if (WindowRecord* record = WindowRecordOf(context->window)) record->deviceContext = nullptr;
  ReleaseDC(context->window, context->deviceContext);
  delete context;
}

void PlatformSwapBuffers(PlatformWindow* window) {
  WindowRecord* record = WindowRecordOf(HwndOf(window));
  if (record && record->deviceContext) SwapBuffers(record->deviceContext);
}

// WGL_EXT_swap_control, where the driver offers it; asked for on the thread that has the
// context current.
int32_t PlatformSetSwapInterval(int32_t interval) {
  typedef BOOL(WINAPI * SwapIntervalFunction)(int interval);
  // Through the generic function type, as extension entry points always come untyped.
  auto setInterval = reinterpret_cast<SwapIntervalFunction>(
      reinterpret_cast<void (*)()>(wglGetProcAddress("wglSwapIntervalEXT")));
  if (!setInterval) return 0;
  return setInterval(interval) ? 1 : 0;
}
