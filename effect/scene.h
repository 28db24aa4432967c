// The show's scene: a camera, the fire object with its fixed pools and light, and the textured
// quad that carries the teletype screen in front of the camera. Built once before the music
// starts and kept for the whole run.
#pragma once

#include <cstdint>

#include "effect/polygonise.h"
#include "engine/k3d.h"

constexpr int32_t kSceneCameras = 1;
constexpr int32_t kSceneObjects = 2;  // the fire object, then the overlay

// Made by BuildScene; the look-up arrays and slice planes are freed by ReleaseScene.
struct ShowScene {
  K3DScene* scene = nullptr;
  K3DCamera* camera = nullptr;           // the scene's camera 0, also its active camera
  K3DLight* fireLight = nullptr;         // the fire object's light 0
  K3DTexture* overlayTexture = nullptr;
  K3DObject* overlay = nullptr;
  // Size of the overlay image and of the teletype screen, in pixels: 64, 128 or 256 each.
  int32_t overlayWidth = 256;
  int32_t overlayHeight = 256;
  FireSurface fire;  // the fire object, its look-up arrays and slice planes
};

// The show's one scene, for the effect loop and the front ends that draw it.
extern ShowScene Show;

// Stores both in Show only when each is 64, 128 or 256; otherwise changes nothing.
void SetOverlaySize(int32_t width, int32_t height);

// Builds a scene on an engine instance, with the case table, the slice planes and a cold fire
// volume. Every failure ends the program through ExitApplication.
void BuildShowScene(ShowScene& show, K3DInstance* instance);
// Frees its look-up arrays and slice planes, once its last frame is drawn.
void ReleaseShowScene(ShowScene& show);

// The show's own: Show on EngineInstance, and its release.
void BuildScene();
void ReleaseScene();

// Every frame: the show's fire surface from FireField and CaseTable.
void PolygoniseFire();

// A two-triangle quad whose texture spans the overlay image: vertex 0 top left, 1 top right,
// 2 bottom left, 3 bottom right; its texels span width x height. The image runs right to left
// along +x, so that it reads left to right when the quad's direction points back at the
// camera. material may be null.
K3DObject* CreateOverlay(K3DInstance* instance, K3DTexture* texture, K3DMaterial* material,
                         int32_t width, int32_t height);
