// The engine test fixture (see engine_fixture.h).
#include "engine_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <semaphore>
#include <thread>

#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

// Runs the engine in a real window on an X server and lets tests observe it from outside. SetUp
// installs the message handler and adds a first mode, Start opens the window at a listed size, and
// TearDown closes it before releasing the mode list and the X connection. Work for the window
// thread travels as a message that carries a pointer to a function; other messages are recorded
// for Seen and WaitForMessage. Pictures come from the X root window, and TestScene with the
// triangle helpers supplies something to draw.
constexpr uint32_t kRunJob = PLATFORM_WM_USER + 1;  // lParam: std::function<void()>*

// The handler is a plain function without access to the fixture, so its record lives at file
// scope. The lock is needed because the window thread writes the record while the test thread
// reads it.
std::mutex seenLock;
std::vector<SeenMessage> seenMessages;

intptr_t TestHandler(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                     intptr_t lParam) {
  // Jobs are neither recorded nor passed on, so they do not show up among the messages a test
  // looks for.
  if (message == kRunJob) {
    (*reinterpret_cast<std::function<void()>*>(lParam))();
    return 0;
  }
  {
    // The inner block releases the lock before the default procedure runs. Were it still held, a
    // message sent back into this handler from there would deadlock on the mutex.
    std::lock_guard<std::mutex> hold(seenLock);
    seenMessages.push_back({message, wParam});
  }
  return PlatformDefaultWindowProc(window, message, wParam, lParam);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
  return out << "(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

// The tolerance is inclusive and applies to each channel on its own, not to their sum.
bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

void EngineTest::SetUp() {
  {
    // The record outlives the fixture, so messages from the previous test have to be dropped here.
    std::lock_guard<std::mutex> hold(seenLock);
    seenMessages.clear();
  }
  engine.SetApplicationName(kTestWindowTitle);
  engine.SetMessageHandler(TestHandler);
  AddDisplayModes({{640, 480, 60}});
}

void EngineTest::TearDown() {
  // A test may have killed the engine itself or never started it; then there is no window left to
  // close. Killing comes first because the window may be using a mode that vanishes with
  // modeHolder below.
  if (engine.GetWindow()) {
    EXPECT_EQ(engine.Kill(), 1) << engine.GetErrorText();
  }
  if (devices) {
    delete[] devices->modes;
    delete[] devices;
  }
  if (modeHolder) XCloseDisplay(modeHolder);
  engine.SetMessageHandler(nullptr);
}

// Modes a client adds to the X server vanish when it disconnects, so the connection that adds
// them stays open until the test ends.
void EngineTest::AddDisplayModes(const std::vector<std::vector<int>>& modes) {
  if (!modeHolder) modeHolder = XOpenDisplay(nullptr);
  ASSERT_NE(modeHolder, nullptr) << "no X display";
  Window root = DefaultRootWindow(modeHolder);
  XRRScreenResources* resources = XRRGetScreenResources(modeHolder, root);
  ASSERT_GT(resources->noutput, 0);
  for (const std::vector<int>& mode : modes) {
    int width = mode[0], height = mode[1], rate = mode[2];
    char name[32];
    std::snprintf(name, sizeof name, "%dx%d@%d", width, height, rate);
    XRRModeInfo info = {};
    info.width = width;
    info.height = height;
    // The blanking is a fixed 160 pixels and 45 lines. The clock is the full frame times the rate,
    // so the server computes the wanted rate back: 640 x 480 at 60 gives 800 * 525 * 60 =
    // 25200000.
    info.hSyncStart = width + 16;
    info.hSyncEnd = width + 112;
    info.hTotal = width + 160;
    info.vSyncStart = height + 10;
    info.vSyncEnd = height + 12;
    info.vTotal = height + 45;
    info.dotClock = static_cast<unsigned long>(info.hTotal) * info.vTotal * rate;
    // Only the pointer is stored, so the buffer must last until XRRCreateMode has built its
    // request.
    info.name = name;
    info.nameLength = static_cast<unsigned int>(std::strlen(name));
    RRMode id = XRRCreateMode(modeHolder, root, &info);
    XRRAddOutputMode(modeHolder, resources->outputs[0], id);
  }
  // Waits until the server has handled the requests; otherwise the engine, on its own connection,
  // could list the modes too early.
  XSync(modeHolder, False);
  XRRFreeScreenResources(resources);
}

// The device list is fetched once and reused by later calls. The first entry of the right size
// wins, whatever its depth. Failures are reported here, so callers need only stop on false.
bool EngineTest::Start(int32_t width, int32_t height) {
  if (!devices && !engine.EnumerateDevices(&devices, &deviceCount)) {
    ADD_FAILURE() << engine.GetErrorText();
    return false;
  }
  for (int32_t i = 0; i < devices->modeCount; i++) {
    const K3DDisplayMode& mode = devices->modes[i];
    if (mode.width == width && mode.height == height) {
      if (engine.Init(nullptr, devices, &mode)) return true;
      ADD_FAILURE() << engine.GetErrorText();
      return false;
    }
  }
  ADD_FAILURE() << "no mode " << width << " x " << height;
  return false;
}

// Returns without waiting. Only the pointer travels, so the caller must keep the function alive
// until the window thread has run it.
void EngineTest::PostToWindowThread(std::function<void()>* job) {
  ASSERT_EQ(PlatformPostMessage(engine.GetWindow(), kRunJob, 0, reinterpret_cast<intptr_t>(job)),
            1);
}

// Blocks until the job has finished, so the job may use the caller's locals by reference. False
// means that posting failed or that ten seconds passed.
bool EngineTest::OnWindowThread(const std::function<void()>& job) {
  std::binary_semaphore done(0);
  std::function<void()> wrapped = [&] {
    job();
    done.release();
  };
  if (!PlatformPostMessage(engine.GetWindow(), kRunJob, 0, reinterpret_cast<intptr_t>(&wrapped))) {
    return false;
  }
  return done.try_acquire_for(std::chrono::seconds(10));
}

// What the X server shows: the render window covers the screen from (0, 0).
std::vector<uint8_t> EngineTest::ReadFrame() {
  std::vector<uint8_t> frame(static_cast<size_t>(engine.width) * engine.height * 3);
  XImage* image = XGetImage(modeHolder, DefaultRootWindow(modeHolder), 0, 0,
                            static_cast<unsigned>(engine.width),
                            static_cast<unsigned>(engine.height), AllPlanes, ZPixmap);
  EXPECT_NE(image, nullptr);
  // A failed capture gives an all-black frame of the full size, so indexing into it still works.
  if (!image) return frame;
  for (int y = 0; y < engine.height; y++) {
    // X delivers the top row first, while the frame stores the bottom row first, as OpenGL does.
    // At a height of 600, screen row 0 goes to frame row 599.
    uint8_t* row = &frame[static_cast<size_t>(engine.height - 1 - y) * engine.width * 3];
    for (int x = 0; x < engine.width; x++) {
      unsigned long pixel = XGetPixel(image, x, y);
      // Expects red in bits 16 to 23, green in 8 to 15 and blue in the lowest byte, as on a usual
      // 24-bit visual.
      row[x * 3 + 0] = static_cast<uint8_t>(pixel >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(pixel);
    }
  }
  XDestroyImage(image);
  return frame;
}

// Counts y from the bottom of the picture and does not check the range.
Rgb EngineTest::PixelAt(const std::vector<uint8_t>& frame, int x, int y) const {
  const uint8_t* p = &frame[(static_cast<size_t>(y) * engine.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// Captures the whole screen for one pixel; to compare several pixels of the same picture, take one
// ReadFrame and use PixelAt.
Rgb EngineTest::ReadPixel(int x, int y) { return PixelAt(ReadFrame(), x, y); }

// Asks the server for the current mode of the first CRTC, so a mode switch made over another
// connection is seen.
void EngineTest::ScreenSize(int* width, int* height) {
  XRRScreenResources* resources = XRRGetScreenResources(modeHolder, DefaultRootWindow(modeHolder));
  XRRCrtcInfo* crtc = XRRGetCrtcInfo(modeHolder, resources, resources->crtcs[0]);
  *width = static_cast<int>(crtc->width);
  *height = static_cast<int>(crtc->height);
  XRRFreeCrtcInfo(crtc);
  XRRFreeScreenResources(resources);
}

// Returns a copy, which the caller can walk through without holding the lock.
std::vector<SeenMessage> EngineTest::Seen() {
  std::lock_guard<std::mutex> hold(seenLock);
  return seenMessages;
}

// Looks every 10 ms through everything recorded since SetUp, so a message that came before the
// call counts too. A timeout of 0 still looks once, and 100 looks up to 11 times.
bool EngineTest::WaitForMessage(uint32_t message, uintptr_t wParam, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    for (const SeenMessage& seen : Seen()) {
      if (seen.message == message && seen.wParam == wParam) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

TestScene::TestScene(K3DInstance& engine, int32_t triangles, int32_t vertices, int32_t objects,
                     int32_t children)
    : engine(engine) {
  scene = engine.NewScene(1, objects);
  camera = scene->GetCamera(0);
  scene->SetActiveCamera(camera);
  object = engine.NewObject(children, 1, triangles, vertices);
  object->Enable();
  K3DLight* light = object->GetLight(0);
  light->SetType(0);
  light->SetDirection({0, 0, -1});
  light->Enable();
  scene->AddObject(object);
}

// The object was created separately from the scene, so both are deleted here, and the engine must
// outlive them.
TestScene::~TestScene() {
  engine.DeleteObject(object);
  engine.DeleteScene(scene);
}

// Triangle i owns vertices 3i to 3i + 2 and shares none, so the object needs three vertices per
// triangle. The normal is +z whatever the corners are.
void SetTriangle(K3DObject* object, int32_t index, K3DVector a, K3DVector b, K3DVector c) {
  K3DTriangle* triangle = object->GetTriangle(index);
  const K3DVector corners[3] = {a, b, c};
  for (int32_t corner = 0; corner < 3; corner++) {
    K3DVertex* vertex = object->GetVertex(index * 3 + corner);
    vertex->SetPosition(corners[corner]);
    vertex->SetNormal({0, 0, 1});
    vertex->Enable();
    triangle->SetVertex(corner, vertex);
  }
  triangle->Enable();
}

// Uses triangles first and first + 1, split along the diagonal from (x0, y0) to (x1, y1). With
// first = 2 that takes vertices 6 to 11. Both wind counter-clockwise seen from +z when x0 < x1 and
// y0 < y1.
void SetQuad(K3DObject* object, int32_t first, float x0, float y0, float x1, float y1, float z) {
  SetTriangle(object, first, {x0, y0, z}, {x1, y0, z}, {x1, y1, z});
  SetTriangle(object, first + 1, {x0, y0, z}, {x1, y1, z}, {x0, y1, z});
}
