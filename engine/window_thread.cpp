// The window thread and the three requests the application thread makes of it.
//
// The application thread never touches the window or OpenGL: Init starts the thread, Render
// posts one scene to the window's loop, Kill posts the destroy message, and each then waits on
// its named signal with a time-out. The window thread reads the scene graph only while the
// requester waits, so the two never touch it at once.
//
// Render requests are numbered. After a render that timed out, the window thread may finish
// that frame while a newer Render is already waiting; it answers only the newest request, so
// each Render returns when its own frame is done. A Render that times out must not go back to
// a scene that is still being read: a request whose frame has not begun is withdrawn (never
// drawn), and one whose frame is being drawn is waited for until the scene is let go, which
// happens before the swap (the step that waits on the display).
//
// Sections: Signals, Window procedure, Start-up, Loop and shutdown, Requests.
#include "engine/window_thread.h"

#include <mutex>  // std::lock_guard

#include "engine/display_modes.h"
#include "engine/k3d.h"
#include "engine/renderer.h"
#include "platform/gl_context.h"
#include "platform/lock.h"
#include "platform/signal.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_thread.h"

// ---------------------------------------------------------------------------------------------
// Signals

namespace {

// Guards the request numbers below together with creating and setting the render signal.
PlatformLock renderRequestLock;
uintptr_t newestRenderRequest = 0;
uintptr_t abandonedRenderRequest = 0;  // the newest request, once its Render stopped waiting
uintptr_t drawingRenderRequest = 0;    // the request whose scene the window thread is reading
PlatformCondition sceneLetGo;          // drawingRenderRequest went back to 0

// Sets the signal name if anyone still waits on it.
void Answer(const char* name) {
  PlatformSignal* signal = PlatformOpenSignal(name);
  if (!signal) return;
  PlatformSetSignal(signal);
  PlatformCloseSignal(signal);
}

// A frame is drawn only for the newest request while its Render still waits; an older one
// (overtaken after a time-out) or one given up is skipped, as its scene is no longer held still.
bool BeginRenderRequest(uintptr_t request) {
  std::lock_guard<PlatformLock> hold(renderRequestLock);
  if (request != newestRenderRequest || request == abandonedRenderRequest) return false;
  drawingRenderRequest = request;
  return true;
}

void LetGoOfScene() {
  {
    std::lock_guard<PlatformLock> hold(renderRequestLock);
    drawingRenderRequest = 0;
  }
  sceneLetGo.notify_all();
}

void AnswerRenderRequest(uintptr_t request) {
  std::lock_guard<PlatformLock> hold(renderRequestLock);
  if (request == newestRenderRequest) Answer(kRenderSignal);
}

// A Render that timed out withdraws its request, or, when its scene is being read, waits until
// the window thread lets go of it.
void AbandonRenderRequest(uintptr_t request) {
  std::lock_guard<PlatformLock> hold(renderRequestLock);
  if (drawingRenderRequest != request) {
    abandonedRenderRequest = request;
    return;
  }
  while (drawingRenderRequest == request) sceneLetGo.wait(renderRequestLock);
}

// ---------------------------------------------------------------------------------------------
// Window procedure

// The destroy message is the one Kill posts; it ends the loop, and the shutdown sequence then
// destroys the window. The close request goes to the application's handler like any other
// message: the window stays until the application ends the engine.
intptr_t RenderWindowProcedure(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
  switch (message) {
    case PLATFORM_WM_CREATE:
      return 0;
    case PLATFORM_WM_DESTROY:
      PlatformPostQuitMessage(0);
      return 0;
    default:
      if (K3DApplicationHandler) return K3DApplicationHandler(window, message, wParam, lParam);
      return PlatformDefaultWindowProc(window, message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up

bool Fail(K3DInstance& instance, const char* text) {
  instance.SetError(text);
  return false;
}

// The steps in order; the first that fails leaves its text and stops.
bool StartUp(K3DInstance& instance, bool* windowSystemOpen) {
  PlatformRaiseProcessPriority();

  *windowSystemOpen = PlatformOpenWindowSystem() != 0;
  if (*windowSystemOpen) instance.cursor = PlatformLoadArrowCursor();
  if (!instance.cursor) return Fail(instance, "Could not load cursor");

  instance.savedCursorCount = PlatformHideCursor();

  if (!PlatformRegisterWindowClass(instance.applicationName, RenderWindowProcedure,
                                   instance.cursor)) {
    return Fail(instance, "Could not register application class");
  }

  // The pixel format goes with the window here: it is fixed when the window is made.
  PlatformPixelFormat format = {instance.bitsPerPixel, 16, 1};
  instance.window = PlatformCreateWindow(instance.applicationName, instance.applicationName, 0, 0,
                                         instance.width, instance.height, format);
  if (!instance.window) return Fail(instance, "Could not create rendering window");

  PlatformShowWindow(instance.window);

  if (!SwitchToFullscreen(PlatformDisplayDriver(instance.window), instance.width,
                          instance.height, instance.bitsPerPixel, instance.windowed)) {
    return Fail(instance, "Could not switch to fullscreen mode");
  }

  instance.glContext = PlatformCreateGlContext(instance.window);
  if (!instance.glContext) {
    return Fail(instance, "Could not aquire GL rendering context for rendering window");
  }
  if (!PlatformMakeGlContextCurrent(instance.window, instance.glContext)) {
    return Fail(instance, "Could not make GL rendering context current");
  }
  PlatformSetSwapInterval(1);  // vsync where the driver offers it

  if (!PlatformGetClientSize(instance.window, &instance.width, &instance.height)) {
    return Fail(instance, "Could not get client rectangle size");
  }

  SetInitialGlState();
  Answer(kInitSignal);
  return true;
}

// Releases whatever start-up or the loop left, in the order of the shutdown sequence.
void ReleaseWindow(K3DInstance& instance, bool windowSystemOpen) {
  if (instance.window) PlatformReleaseGlContext(instance.window);
  if (instance.glContext) {
    PlatformDeleteGlContext(instance.glContext);
    instance.glContext = nullptr;
  }
  if (instance.window) {
    PlatformDestroyWindow(instance.window);
    instance.window = nullptr;
  }
  if (windowSystemOpen) PlatformRestoreDisplayMode();
  if (instance.cursor) {
    PlatformFreeCursor(instance.cursor);
    instance.cursor = nullptr;
  }
  if (windowSystemOpen) PlatformCloseWindowSystem();
}

// ---------------------------------------------------------------------------------------------
// Loop and shutdown

// The platform runs these on the window thread: start-up, each message of the loop, shutdown.
// There is one window thread at a time; only it touches this.
bool windowSystemOpen = false;

PlatformWindow* StartWindow(void* argument) {
  K3DInstance& instance = *static_cast<K3DInstance*>(argument);
  return StartUp(instance, &windowSystemOpen) ? instance.window : nullptr;
}

void HandleMessage(void* argument, const PlatformMessage* message) {
  K3DInstance& instance = *static_cast<K3DInstance*>(argument);
  if (message->message == K3D_RENDER_REQUEST) {
    if (!BeginRenderRequest(message->wParam)) return;
    // A frame that fails leaves its text in errorText; the request is answered regardless.
    int32_t drawn = DrawFrame(instance, reinterpret_cast<K3DScene*>(message->lParam));
    LetGoOfScene();
    if (drawn) PresentFrame(instance);
    AnswerRenderRequest(message->wParam);
    return;
  }
  PlatformTranslateMessage(message);
  PlatformDispatchMessage(message);
}

// A start-up that fails ends the thread without answering Init, which then times out; what it
// had made is released as the thread ends.
int32_t FinishWindow(void* argument, int32_t started) {
  K3DInstance& instance = *static_cast<K3DInstance*>(argument);
  ReleaseWindow(instance, windowSystemOpen);
  if (!started) return 0;
  Answer(kKillSignal);  // the instance may be gone from here on
  return 1;
}

const PlatformWindowThreadWork kWindowThreadWork = {StartWindow, HandleMessage, FinishWindow};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Requests

int32_t K3DInstance::Init(void* module, const K3DDevice* chosenDevice, const K3DDisplayMode* mode) {
  moduleHandle = module;
  device = *chosenDevice;
  width = mode->width;
  height = mode->height;
  bitsPerPixel = mode->bitsPerPixel;
  windowed = mode->windowed;

  PlatformSignal* started = PlatformCreateSignal(kInitSignal);
  thread = PlatformStartWindowThread("K3D window", &kWindowThreadWork, this, &threadId);
  if (!thread) {
    PlatformCloseSignal(started);
    SetError("Could not create rendering window message thread");
    return 0;
  }
  int32_t answered = started && PlatformWaitSignal(started, kInitTimeoutMs);
  PlatformCloseSignal(started);
  if (!answered) {
    PlatformDetachThread(thread);
    thread = nullptr;
    SetError("Timed out waiting for initialisation");
    return 0;
  }
  return 1;
}

int32_t K3DInstance::Render(K3DScene* scene) {
  PlatformSignal* done = nullptr;
  uintptr_t request = 0;
  {
    std::lock_guard<PlatformLock> hold(renderRequestLock);
    request = ++newestRenderRequest;
    done = PlatformCreateSignal(kRenderSignal);
  }
  if (!PlatformPostMessage(window, K3D_RENDER_REQUEST, request,
                           reinterpret_cast<intptr_t>(scene))) {
    PlatformCloseSignal(done);
    SetError("No render window found to render in");
    return 0;
  }
  int32_t answered = done && PlatformWaitSignal(done, kRenderTimeoutMs);
  PlatformCloseSignal(done);
  if (!answered) {
    AbandonRenderRequest(request);
    SetError("Timed out waiting for render");
    return 0;
  }
  return 1;
}

int32_t K3DInstance::Kill() {
  if (savedCursorCount > 0) PlatformShowCursor(window);
  if (!window) {
    SetError("No rendering window exists to shutdown");
    return 0;
  }
  PlatformSignal* done = PlatformCreateSignal(kKillSignal);
  if (!PlatformPostMessage(window, PLATFORM_WM_DESTROY, 0, 0)) {
    PlatformCloseSignal(done);
    SetError("No render window found to shutdown");
    return 0;
  }
  int32_t answered = done && PlatformWaitSignal(done, kKillTimeoutMs);
  PlatformCloseSignal(done);
  if (!answered) {
    SetError("Timed out waiting for shutdown");
    return 0;
  }
  if (thread) PlatformJoinThread(thread);
  thread = nullptr;
  return 1;
}
