// The show's scene: a camera, the fire object with its fixed pools and light, and the textured
// quad that carries the teletype screen in front of the camera. Built once before the music
// starts and kept for the whole run.
#pragma once

#include <cstdint>

#include "effect/polygonise.h"
#include "engine/k3d.h"

constexpr int32_t kSceneCameras = 1;
constexpr int32_t kSceneObjects = 2;  // the fire object, then the overlay

// Made by BuildScene.
extern K3DScene* EffectScene;
extern K3DCamera* EffectCamera;   // the scene's camera 0, also its active camera
extern K3DLight* FireLight;       // the fire object's light 0
extern K3DTexture* OverlayTexture;
extern K3DObject* Overlay;
// The fire object, its look-up arrays and slice planes; the arrays are released by
// ReleaseScene.
extern FireSurface ShowFire;

// Size of the overlay image and of the teletype screen, in pixels: 64, 128 or 256 each.
extern int32_t OverlayWidth;
extern int32_t OverlayHeight;

// Stores both only when each is 64, 128 or 256; otherwise changes nothing.
void SetOverlaySize(int32_t width, int32_t height);

// Builds everything above on EngineInstance, with the case table, the slice planes and a cold
// fire volume. Every failure ends the program through ExitApplication.
void BuildScene();

// Frees the look-up arrays and the slice planes once the last frame is drawn.
void ReleaseScene();

// Every frame: ShowFire's surface from FireField and CaseTable.
void PolygoniseFire();

// A two-triangle quad whose texture spans the overlay image: vertex 0 top left, 1 top right,
// 2 bottom left, 3 bottom right. The image runs right to left along +x, so that it reads left
// to right when the quad's direction points back at the camera. material may be null.
K3DObject* CreateOverlay(K3DInstance* instance, K3DTexture* texture, K3DMaterial* material);
