// The effect's main loop: each frame the fire steps and is rebuilt, the camera swings around
// it, the credits due by now are typed on the teletype screen, the overlay is placed in front
// of the camera and the engine draws the scene. It runs until Escape.
#pragma once

#include <cstdint>

#include "engine/k3d.h"

// Where PlaceOverlay puts the quad: just behind the near plane or just before the far plane.
enum : int32_t {
  OVERLAY_BACKGROUND = 0,
  OVERLAY_FOREGROUND = 1,
};
// Fraction of the depth range between the quad and its clip plane: keeps it from being
// clipped while nothing of the scene can come between it and that plane.
constexpr float kOverlayDepthEpsilon = 7.476807e-6f;

// Sizes and places the overlay so that it exactly fills the camera's view at the chosen depth,
// facing the camera, with fresh normals. Any other mode ends the program ("Bad scene type").
void PlaceOverlay(K3DObject* overlay, K3DCamera* camera, int32_t mode);

// The camera's place on its orbit at effect time t (seconds): a horizontal arc of radius 400
// around the fire, swinging between 50 and 130 degrees with a period of 2 pi seconds.
K3DVector CameraOrbitPosition(float t);

// Starts the fire's clock and takes effect time 0 from the application clock.
void StartEffect();

// One frame up to the render request: clock, fire step, surface, camera, credits and teletype,
// overlay. Returns the frame's effect time.
float PrepareFrame();

// The same frame at effect time t (seconds) instead of the clock's: for front ends that step
// the show frame by frame.
void PrepareFrameAt(float t);

// The credits text the last frame typed.
const char* ShownCredits();

// Frames until Escape, then frees the look-up arrays and ends through ExitApplication(null).
[[noreturn]] void RunEffect();
