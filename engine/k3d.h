// K3D: a small retained-mode 3D engine.
//
// The application describes a scene as a graph of engine objects, changes them between
// frames and hands the whole scene to the engine's window thread once per frame, which draws
// it with OpenGL 1.1 immediate mode. Every class below is reached from outside the engine only
// through its virtual operations, whose order is part of the interface; the renderer and the
// mesh operations read the fields directly. Free-standing objects are made and destroyed only
// through the factory operations of K3DInstance.
//
// Sections: Values (vectors, colours, points, display records), Objects (the eight scene
// classes), Instance (the engine instance).
#pragma once

#include <cstdint>

struct PlatformWindow;     // the render window, owned by the platform layer
struct PlatformThread;     // the engine's window thread
struct PlatformGlContext;  // the OpenGL context of the render window
struct PlatformSignal;     // an auto-reset completion signal
struct PlatformCursor;     // the arrow cursor of the render window

// ---------------------------------------------------------------------------------------------
// Values

struct K3DVector {
  float x, y, z;
};

K3DVector operator+(const K3DVector& a, const K3DVector& b);
K3DVector operator-(const K3DVector& a, const K3DVector& b);
K3DVector operator*(const K3DVector& v, float s);
// v / s multiplies by the reciprocal: (x * (1/s), y * (1/s), z * (1/s)).
K3DVector operator/(const K3DVector& v, float s);
float Length(const K3DVector& v);
float Dot(const K3DVector& a, const K3DVector& b);
K3DVector Cross(const K3DVector& a, const K3DVector& b);

// One colour; bytes in memory order red, green, blue, alpha (0..255). Read as a little-endian
// integer it is 0xAABBGGRR.
struct K3DColour {
  uint8_t red, green, blue, alpha;
};
static_assert(sizeof(K3DColour) == 4);

// A size (width, height) or a texture coordinate (u, v) in whole texels.
struct K3DPoint {
  int32_t x, y;
};

struct K3DDisplayMode {
  int32_t width;         // pixels
  int32_t height;        // pixels
  int32_t bitsPerPixel;  // 16 or more
  bool windowed = false;  // in a window of this size (see platform/display_modes.h)
};

struct K3DDevice {
  char name[64];
  K3DDisplayMode* modes;  // owned by whoever received the device list
  int32_t modeCount;
};

// ---------------------------------------------------------------------------------------------
// Objects
//
// K3DVertex, K3DTriangle, K3DLight, K3DCamera and K3DObject begin with a flags word of which
// only bit 0 (enabled) is used; every object starts disabled.

class K3DTexture {
 public:
  virtual int32_t SetImage(const K3DPoint& size, uint8_t* pixels, int32_t mipmapped);
  virtual void Invalidate();
  virtual K3DPoint GetSize();
  virtual uint8_t* GetImage();
  virtual ~K3DTexture() = default;

  int32_t width = 0;          // texels per row, a power of two
  int32_t height = 0;         // rows, a power of two
  uint8_t* pixels = nullptr;  // RGBA rows back to back; not owned
  int32_t mipmapped = 0;      // nonzero: a full mipmap chain is built at upload
  int32_t dirty = 0;          // nonzero: upload again at next use
  int32_t glName = -1;        // OpenGL texture name; -1 = never uploaded
};

class K3DMaterial {
 public:
  virtual void SetAmbient(const K3DColour& colour);
  virtual void SetDiffuse(const K3DColour& colour);
  virtual void SetSpecular(const K3DColour& colour);
  virtual void SetEmission(const K3DColour& colour);
  // Keeps the low 8 bits of value * 128 truncated: 0.5 gives 64, 1.0 gives 128, 2.0 gives 0.
  virtual void SetShininess(float value);
  virtual K3DColour GetAmbient();
  virtual K3DColour GetDiffuse();
  virtual K3DColour GetSpecular();
  virtual K3DColour GetEmission();
  virtual ~K3DMaterial() = default;

  K3DColour ambient = {64, 64, 64, 255};
  K3DColour diffuse = {192, 192, 192, 255};
  K3DColour specular = {0, 0, 0, 255};
  K3DColour emission = {0, 0, 0, 255};
  uint8_t shininess = 0;  // OpenGL receives shininess / 2
};

// K3DVertex and K3DTriangle are final, and the operations that every frame's mesh rebuild
// calls thousands of times are defined here: calls through their pointers then compile to
// plain loads and stores. The slots stay as listed.
class K3DVertex final {
 public:
  virtual void Enable();
  virtual void Disable();
  virtual int32_t IsEnabled();
  virtual void SetPosition(const K3DVector& value) { position = value; }
  virtual void SetNormal(const K3DVector& value) { normal = value; }  // stored unchanged
  virtual K3DVector GetPosition() { return position; }
  virtual K3DVector GetNormal();
  virtual ~K3DVertex() = default;

  int32_t flags = 0;
  K3DVector position = {0, 0, 0};
  K3DVector normal = {0, 0, 0};
};

// The abstract interface of a drawable primitive; K3DTriangle is its only implementation.
// Valid corners are 0, 1 and 2: setters ignore others, getters return null, 0 or (0, 0).
class K3DPrimitive {
 public:
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  virtual void SetVertex(int32_t corner, K3DVertex* vertex) = 0;
  virtual void SetMaterial(K3DMaterial* material) = 0;
  virtual void SetColour(int32_t corner, const K3DColour& colour) = 0;
  virtual void SetTexture(K3DTexture* texture) = 0;
  virtual void SetTexCoord(int32_t corner, const K3DPoint& uv) = 0;
  virtual K3DVertex* GetVertex(int32_t corner) = 0;
  virtual K3DMaterial* GetMaterial() = 0;
  virtual K3DColour GetColour(int32_t corner) = 0;
  virtual K3DTexture* GetTexture() = 0;
  virtual K3DPoint GetTexCoord(int32_t corner) = 0;
  virtual ~K3DPrimitive() = default;
};

class K3DTriangle final : public K3DPrimitive {
 public:
  void Enable() override;
  void Disable() override;
  void SetVertex(int32_t corner, K3DVertex* vertex) override {
    if (corner >= 0 && corner <= 2) vertices[corner] = vertex;
  }
  void SetMaterial(K3DMaterial* material) override;
  void SetColour(int32_t corner, const K3DColour& colour) override {
    if (corner < 0 || corner > 2) return;
    hasColours = 1;
    colours[corner] = colour;
  }
  void SetTexture(K3DTexture* texture) override;
  void SetTexCoord(int32_t corner, const K3DPoint& uv) override;
  K3DVertex* GetVertex(int32_t corner) override {
    return (corner >= 0 && corner <= 2) ? vertices[corner] : nullptr;
  }
  K3DMaterial* GetMaterial() override;
  K3DColour GetColour(int32_t corner) override;
  K3DTexture* GetTexture() override;
  K3DPoint GetTexCoord(int32_t corner) override;

  int32_t IsEnabled() const { return flags & 1; }  // not virtual

  int32_t flags = 0;
  K3DVertex* vertices[3] = {nullptr, nullptr, nullptr};  // counter-clockwise front faces
  int32_t hasMaterial = 0;  // once set, never cleared
  K3DMaterial* material = nullptr;
  int32_t hasColours = 0;  // once set, never cleared
  K3DColour colours[3] = {};
  int32_t hasTexture = 0;  // once set, never cleared
  K3DTexture* texture = nullptr;
  K3DPoint texCoords[3] = {};  // whole texels
};

class K3DLight {
 public:
  virtual void Enable();
  virtual void Disable();
  virtual int32_t IsEnabled();
  virtual void SetType(int32_t type);  // 0 directional, 1 point, 2 spot; not range-checked
  virtual void SetPosition(const K3DVector& position);
  virtual void SetDirection(const K3DVector& direction);  // stored unchanged
  virtual void SetSpotCutoff(float degrees);                // clamped to 0..90
  virtual void SetAmbient(const K3DColour& colour);
  virtual void SetDiffuse(const K3DColour& colour);
  virtual void SetSpecular(const K3DColour& colour);
  virtual K3DVector GetPosition();
  virtual ~K3DLight() = default;

  int32_t flags = 0;
  int32_t type = 1;
  K3DVector position = {0, 0, 0};    // in the owning object's frame
  K3DVector direction = {0, 0, -1};  // the way the light shines
  float spotCutoff = 0;              // degrees, 0..90
  K3DColour ambient = {0, 0, 0, 255};
  K3DColour diffuse = {255, 255, 255, 255};
  K3DColour specular = {255, 255, 255, 255};
};

class K3DCamera {
 public:
  virtual void Enable();
  virtual void Disable();
  virtual void SetPosition(const K3DVector& position);
  virtual void SetDirection(const K3DVector& direction);  // normalised
  virtual void SetUp(const K3DVector& up);                // normalised
  virtual void SetFieldOfView(float horizontal, float vertical);  // each clamped to 5..175
  virtual void SetClipPlanes(float nearPlane, float farPlane);    // kept only if near < far
  virtual void SetViewport(const K3DPoint& size);
  virtual void SetFog(int32_t enabled, float end, const K3DColour& colour);
  virtual K3DVector GetPosition();
  virtual K3DVector GetDirection();
  virtual K3DVector GetUp();
  virtual float GetHorizontalFieldOfView();
  virtual float GetVerticalFieldOfView();
  virtual float GetNearPlane();
  virtual float GetFarPlane();
  virtual ~K3DCamera() = default;

  int32_t flags = 0;  // not consulted by the renderer
  K3DVector position = {0, 0, 0};
  K3DVector direction = {0, 0, -1};
  K3DVector up = {0, 1, 0};
  float horizontalFov = 45.0f;       // degrees between the viewing axis and the side plane
  float verticalFov = 33.834587f;    // degrees; bit pattern 0x4207569E
  float nearPlane = 1.0f;
  float farPlane = 1000.0f;
  int32_t viewportWidth = 0;   // with viewportHeight: both 2 or more give a centred viewport
  int32_t viewportHeight = 0;
  int32_t fogEnabled = 0;
  K3DColour fogColour = {0, 0, 0, 0};  // also the clear colour while fog is on
  float fogEnd = 500.0f;               // fog starts at 0
};

class K3DObject {
 public:
  K3DObject(int32_t childCapacity, int32_t lightCapacity, int32_t triangleCapacity,
            int32_t vertexCapacity);
  K3DObject(const K3DObject& source);  // shares the source's pools and child slots

  virtual void Enable();
  virtual void Disable();
  virtual int32_t IsEnabled();
  virtual void SetPosition(const K3DVector& position);
  virtual void SetDirection(const K3DVector& direction);  // normalised
  virtual void SetUp(const K3DVector& up);                // normalised
  virtual K3DVector GetPosition();
  virtual K3DVector GetDirection();
  virtual K3DVector GetUp();
  virtual void AddChild(K3DObject* child);
  virtual void RemoveChild(K3DObject* child);
  virtual K3DVertex* GetVertex(int32_t index);
  virtual K3DTriangle* GetTriangle(int32_t index);
  virtual K3DLight* GetLight(int32_t index);
  virtual K3DObject* GetChild(int32_t index);
  virtual int32_t SetActiveVertexCount(int32_t count);
  virtual int32_t SetActiveTriangleCount(int32_t count);
  virtual int32_t SetActiveLightCount(int32_t count);
  virtual int32_t SetActiveChildCount(int32_t count);
  virtual int32_t GetVertexCapacity();
  virtual int32_t GetTriangleCapacity();
  virtual int32_t GetLightCapacity();
  virtual int32_t GetChildCapacity();
  virtual void ResetScale();
  virtual void Rescale(float scale, int32_t applyX, int32_t applyY, int32_t applyZ);
  virtual void ComputeNormals();
  virtual ~K3DObject();

  int32_t flags = 0;
  K3DVector position = {0, 0, 0};
  K3DVector direction = {0, 0, -1};  // the parent-frame direction of the local -z axis
  K3DVector up = {0, 1, 0};
  int32_t vertexCapacity = 0;  // 0 if the pool could not be allocated
  int32_t activeVertices = 0;
  K3DVertex* vertexPool = nullptr;
  int32_t triangleCapacity = 0;
  int32_t activeTriangles = 0;
  K3DTriangle* trianglePool = nullptr;
  int32_t lightCapacity = 0;
  int32_t activeLights = 0;
  K3DLight* lightPool = nullptr;
  int32_t childCapacity = 0;
  int32_t activeChildren = 0;
  int32_t childCount = 0;  // next slot AddChild fills
  K3DObject** children = nullptr;
  float scale[3] = {1, 1, 1};  // the scale last applied by Rescale, per axis
  // Only an object made by the constructor owns its pools; a copy refers to them, so deleting
  // both never releases them twice (a copy must not outlive its source).
  bool ownsStorage = true;
};

class K3DScene {
 public:
  K3DScene(int32_t cameraCount, int32_t objectCapacity);
  K3DScene(const K3DScene& source);  // shares the source's cameras and object slots

  virtual void SetActiveCamera(K3DCamera* camera);
  virtual K3DCamera* GetActiveCamera();
  virtual void AddObject(K3DObject* object);
  virtual void RemoveObject(K3DObject* object);
  virtual K3DCamera* GetCamera(int32_t index);
  virtual K3DObject* GetObject(int32_t index);
  virtual ~K3DScene();

  int32_t cameraCount = 0;  // 0 if the array could not be allocated
  K3DCamera* cameras = nullptr;
  int32_t objectCapacity = 0;
  int32_t objectCount = 0;  // next slot AddObject fills
  K3DObject** objects = nullptr;
  K3DCamera* activeCamera = nullptr;
  bool ownsStorage = true;  // as for K3DObject
};

// ---------------------------------------------------------------------------------------------
// Instance

// A window procedure: (window, message, wParam, lParam) -> result. Message numbers are those of
// platform/window_messages.h.
typedef intptr_t (*K3DMessageHandler)(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam);

// The profiling record, one for the whole process. Clocks are wall-clock milliseconds from a
// steady clock (1000 ticks per second). The counts are 64-bit: 32 bits of triangles last
// under two hours of show.
struct K3DProfile {
  long startClock;
  long stopClock;
  uint64_t triangles;  // triangles sent since StartProfiling
  uint64_t frames;     // frames presented since StartProfiling
  uint64_t batches;    // triangle batches begun since StartProfiling
};
extern K3DProfile K3DProfiling;
extern K3DMessageHandler K3DApplicationHandler;  // null until SetMessageHandler

class K3DInstance {
 public:
  // The list and its mode array are made with new[]; the caller releases both with delete[].
  virtual int32_t EnumerateDevices(K3DDevice** list, int32_t* count);
  virtual int32_t Init(void* module, const K3DDevice* device, const K3DDisplayMode* mode);
  virtual int32_t Render(K3DScene* scene);
  virtual int32_t Kill();
  virtual void SetApplicationName(const char* text);
  virtual PlatformWindow* GetWindow();
  virtual void SetMessageHandler(K3DMessageHandler handler);
  virtual const char* GetErrorText();
  virtual K3DTexture* CopyTexture(const K3DTexture* source);
  virtual K3DTexture* NewTexture();
  virtual void DeleteTexture(K3DTexture* texture);
  virtual K3DMaterial* CopyMaterial(const K3DMaterial* source);
  virtual K3DMaterial* NewMaterial();
  virtual void DeleteMaterial(K3DMaterial* material);
  virtual K3DVertex* CopyVertex(const K3DVertex* source);
  virtual K3DVertex* NewVertex();
  virtual void DeleteVertex(K3DVertex* vertex);
  virtual K3DTriangle* CopyTriangle(const K3DTriangle* source);
  virtual K3DTriangle* NewTriangle();
  virtual void DeleteTriangle(K3DTriangle* triangle);
  virtual K3DLight* CopyLight(const K3DLight* source);
  virtual K3DLight* NewLight();
  virtual void DeleteLight(K3DLight* light);
  virtual K3DCamera* CopyCamera(const K3DCamera* source);
  virtual K3DCamera* NewCamera();
  virtual void DeleteCamera(K3DCamera* camera);
  virtual K3DObject* CopyObject(const K3DObject* source);
  virtual K3DObject* NewObject(int32_t childCapacity, int32_t lightCapacity,
                               int32_t triangleCapacity, int32_t vertexCapacity);
  virtual void DeleteObject(K3DObject* object);  // null is ignored
  virtual K3DScene* CopyScene(const K3DScene* source);
  virtual K3DScene* NewScene(int32_t cameraCount, int32_t objectCapacity);
  virtual void DeleteScene(K3DScene* scene);  // null is ignored
  virtual void StartProfiling();
  virtual void StopProfiling();
  virtual double GetPolygonsPerSecond();
  virtual double GetFramesPerSecond();
  virtual ~K3DInstance() = default;

  // Fields in the order of the instance record, with the constructor's values. The platform
  // handles are those of platform/. There is no device context: the window itself is what
  // OpenGL draws into there.
  K3DDevice device = {};
  int32_t width = 640;
  int32_t height = 480;
  int32_t bitsPerPixel = 16;
  bool windowed = false;  // the chosen mode's
  void* moduleHandle = nullptr;
  PlatformWindow* window = nullptr;
  char applicationName[64] = "Korvo K3D Application";
  char errorText[64] = "No Error";
  int32_t savedCursorCount = 0;  // 1: the cursor was shown before the window thread hid it
  PlatformGlContext* glContext = nullptr;
  PlatformThread* thread = nullptr;
  uint64_t threadId = 0;
  PlatformCursor* cursor = nullptr;  // the window class's arrow
  int32_t nextTextureName = 1;
  int32_t lightsUsed = 0;
  int32_t batchOpen = 0;
  int32_t texturingOn = 0;
  int32_t colourMaterialOn = 0;
  K3DTexture* currentTexture = reinterpret_cast<K3DTexture*>(1);    // no real texture
  K3DMaterial* currentMaterial = reinterpret_cast<K3DMaterial*>(1);  // no real material
  int32_t currentHasColours = 0;

  // Stores text in errorText, cut to 63 characters.
  void SetError(const char* text);
};

// Drawing without a window, for a front end that renders frames into pictures on its own
// thread with an OpenGL context of its own current there (an offscreen surface, for one) and
// no window thread. K3DStartOffscreenDrawing sets the state every frame relies on, once after
// the context is made current. K3DDrawOffscreenFrame draws scene into the context's buffer,
// where it stays to be read back, and counts the frame; it returns 1 when it drew, 0 when the
// scene was rejected, with the text in instance's errorText.
void K3DStartOffscreenDrawing();
int32_t K3DDrawOffscreenFrame(K3DInstance& instance, K3DScene* scene);
