// Scene construction: camera, fire object and light, the surface build's look-up arrays and
// slice planes, the case table, a cold fire, and the overlay quad with its texture.
//
// An engine object whose pools could not be allocated comes back with capacities below what
// was asked for; it is refused with the same text as a missing object, because every later
// step indexes those pools.
#include "effect/scene.h"

#include <new>

#include "services/exit.h"
#include "effect/case_table.h"
#include "effect/fire_volume.h"
#include "effect/polygonise.h"

// Sets up what the show draws through a K3D instance and ties the per-frame surface build to it.
// BuildScene runs once the engine instance exists: it fills Show with the camera, the fire object
// and its light, the surface build's working memory and the overlay quad, and also prepares the
// global case table and fire volume. PolygoniseFire then turns the current volume into triangles,
// using the memory that ReleaseScene later frees, so it belongs between those two calls. Failures
// end in ExitApplication, and the code after each check relies on it not returning.
ShowScene Show;

namespace {

// The lattice spans -150 to 150 on each axis (18 * 16.666666 - 150 = 150), so the camera starts
// 300 units beyond its z = 150 face.
constexpr K3DVector kCameraStart = {0, 0, 450};
constexpr K3DVector kPoolNormal = {0, 0, 1};
constexpr K3DColour kFireColour = {255, 0, 0, 200};
constexpr K3DColour kFireAmbient = {100, 100, 100, 255};
constexpr K3DVector kFireLightPosition = {0, 0, 600};
constexpr int32_t kDirectionalLight = 0;
constexpr K3DColour kOverlayColour = {255, 255, 255, 255};

bool IsOverlaySide(int32_t pixels) { return pixels == 64 || pixels == 128 || pixels == 256; }

// Dereferences the object, so callers test for null first. Larger pools than requested pass.
bool HasPools(K3DObject* object, int32_t lights, int32_t triangles, int32_t vertices) {
  return object->GetLightCapacity() >= lights && object->GetTriangleCapacity() >= triangles &&
         object->GetVertexCapacity() >= vertices;
}

void CreateSceneAndCamera(ShowScene& show, K3DInstance* instance) {
  show.scene = instance->NewScene(kSceneCameras, kSceneObjects);
  if (!show.scene || show.scene->cameraCount < kSceneCameras ||
      show.scene->objectCapacity < kSceneObjects) {
    ExitApplication("Could not create new scene");
  }
  show.camera = show.scene->GetCamera(0);
  show.scene->SetActiveCamera(show.camera);
  show.camera->SetPosition(kCameraStart);
}

K3DObject* CreateFireObject(K3DInstance* instance) {
  K3DObject* fire = instance->NewObject(0, 1, kFireTriangleLimit, kFireVertexLimit);
  if (!fire || !HasPools(fire, 1, kFireTriangleLimit, kFireVertexLimit)) {
    ExitApplication("Could not create new object");
  }
  fire->Enable();
  return fire;
}

// Entry i refers to pool vertex i. The fire object must already be set and its pool size checked,
// because the loop touches all 3000. The normal is only a starting value; the surface build writes
// its own.
void FillVertexLUT(FireSurface& surface) {
  // The nothrow form returns null on failure, which lets the check below report it instead of an
  // exception leaving the function.
  K3DVertex** lut = new (std::nothrow) K3DVertex*[kFireVertexLimit];
  if (!lut) ExitApplication("Couldn't allocate vertex LUT");
  for (int32_t i = 0; i < kFireVertexLimit; ++i) {
    K3DVertex* vertex = surface.object->GetVertex(i);
    vertex->Enable();
    vertex->SetNormal(kPoolNormal);
    lut[i] = vertex;
  }
  surface.vertexLUT = lut;
}

void FillTriangleLUT(FireSurface& surface) {
  K3DTriangle** lut = new (std::nothrow) K3DTriangle*[kFireTriangleLimit];
  if (!lut) ExitApplication("Couldn't allocate triangle LUT");
  for (int32_t i = 0; i < kFireTriangleLimit; ++i) {
    K3DTriangle* triangle = surface.object->GetTriangle(i);
    // Every pool triangle is enabled once here; how many are drawn is governed by the object's
    // active triangle count.
    triangle->Enable();
    for (int32_t corner = 0; corner < 3; ++corner) triangle->SetColour(corner, kFireColour);
    lut[i] = triangle;
  }
  surface.triangleLUT = lut;
}

void SetUpFireLight(ShowScene& show, K3DObject* fire) {
  show.fireLight = fire->GetLight(0);
  show.fireLight->Enable();
  show.fireLight->SetType(kDirectionalLight);
  show.fireLight->SetAmbient(kFireAmbient);
  show.fireLight->SetPosition(kFireLightPosition);
}

// Both slice planes in one block.
void AllocateSlicePlanes(FireSurface& surface) {
  // The contents start out indeterminate, which is fine for the edge entries because the build
  // reads only those written in the current frame.
  surface.planes = new (std::nothrow) SlicePlanes;
  if (!surface.planes) ExitApplication("Insufficient memory for plane 1");
}

// One overlay triangle: its corners, texture, texel coordinates and white corner colours.
void SetUpOverlayTriangle(K3DTriangle* triangle, K3DVertex* const (&corners)[3],
                          const K3DPoint (&texels)[3], K3DTexture* texture,
                          K3DMaterial* material) {
  for (int32_t corner = 0; corner < 3; ++corner) triangle->SetVertex(corner, corners[corner]);
  triangle->SetTexture(texture);
  for (int32_t corner = 0; corner < 3; ++corner) triangle->SetTexCoord(corner, texels[corner]);
  if (material) triangle->SetMaterial(material);
  triangle->Enable();
  for (int32_t corner = 0; corner < 3; ++corner) triangle->SetColour(corner, kOverlayColour);
}

}  // namespace

// Both sides must be 64, 128 or 256, otherwise neither changes: 128 by 100 leaves the old size
// whole. Only the recorded size is updated; texel coordinates of an existing quad stay as they
// are. BuildShowScene sets 256 by 256, replacing any earlier choice.
void SetOverlaySize(int32_t width, int32_t height) {
  if (!IsOverlaySide(width) || !IsOverlaySide(height)) return;
  Show.overlayWidth = width;
  Show.overlayHeight = height;
}

// Returns the quad neither enabled nor added to a scene; BuildShowScene does both. A null material
// is skipped.
K3DObject* CreateOverlay(K3DInstance* instance, K3DTexture* texture, K3DMaterial* material,
                         int32_t width, int32_t height) {
  K3DObject* object = instance->NewObject(0, 0, 2, 4);
  if (!object || !HasPools(object, 0, 2, 4)) ExitApplication("2D scene object creation failed");
  K3DVertex* v[4];
  for (int32_t i = 0; i < 4; ++i) {
    v[i] = object->GetVertex(i);
    v[i]->Enable();
  }
  const int32_t w = width;
  const int32_t h = height;
  // The two triangles share the edge v1 to v2, with the same texels at both ends, (0, 0) and (w,
  // h), so the image continues across the diagonal. Both run in the same rotational direction.
  SetUpOverlayTriangle(object->GetTriangle(0), {v[0], v[1], v[2]}, {{w, 0}, {0, 0}, {w, h}},
                       texture, material);
  SetUpOverlayTriangle(object->GetTriangle(1), {v[1], v[3], v[2]}, {{0, 0}, {0, h}, {w, h}},
                       texture, material);
  return object;
}

// The order matters: the look-up arrays and the light come from the fire object's pools, and both
// AddObject calls need the scene. Building again without a release would overwrite the pointers to
// the earlier arrays.
void BuildShowScene(ShowScene& show, K3DInstance* instance) {
  CreateSceneAndCamera(show, instance);
  FireSurface& fire = show.fire;
  fire.object = CreateFireObject(instance);
  FillVertexLUT(fire);
  FillTriangleLUT(fire);
  // Nothing of the fire is drawn until the first surface build.
  fire.object->SetActiveTriangleCount(0);
  SetUpFireLight(show, fire.object);
  show.scene->AddObject(fire.object);
  BuildCaseTable();
  AllocateSlicePlanes(fire);
  // The normals point away from these; they never move.
  for (K3DVector& source : fire.normalSources) source = {0, 0, 0};
  FireField.Reset();
  show.overlayWidth = 256;
  show.overlayHeight = 256;
  show.overlayTexture = instance->NewTexture();
  if (!show.overlayTexture) ExitApplication("Could not create new texture");
  show.overlay = CreateOverlay(instance, show.overlayTexture, nullptr, show.overlayWidth,
                               show.overlayHeight);
  show.overlay->Enable();
  show.scene->AddObject(show.overlay);
}

void BuildScene() { BuildShowScene(Show, EngineInstance); }

// Frees just the arrays allocated here; the engine objects are left alone. Clearing the pointers
// makes a second call harmless, since deleting null does nothing.
void ReleaseShowScene(ShowScene& show) {
  FireSurface& fire = show.fire;
  delete[] fire.vertexLUT;
  delete[] fire.triangleLUT;
  delete fire.planes;
  fire.vertexLUT = nullptr;
  fire.triangleLUT = nullptr;
  fire.planes = nullptr;
}

void ReleaseScene() { ReleaseShowScene(Show); }

void PolygoniseFire() { BuildFireSurface(Show.fire, FireField, CaseTable); }
