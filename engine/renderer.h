// The OpenGL scene renderer: one K3DScene into one presented frame, on the window thread with
// the instance's context current.
#pragma once

#include <cstdint>

#include "engine/k3d.h"

// The OpenGL state every frame relies on, set once after the context is made current.
void SetInitialGlState();

// A frame in two steps, so that the window thread lets go of the scene before the swap, which
// may wait on the display. DrawFrame draws scene into the back buffer and is the only step that
// reads the scene graph; it returns 1 when it drew, 0 when the scene was rejected before
// drawing. Either way a failure leaves its text in instance's errorText. PresentFrame swaps the
// window's buffers (without a window, as when drawing into an offscreen surface, the frame is
// left in the buffer) and counts the frame.
int32_t DrawFrame(K3DInstance& instance, K3DScene* scene);
void PresentFrame(K3DInstance& instance);

// Both steps: returns 1 when the frame was presented, 0 when it was rejected before drawing.
int32_t RenderFrame(K3DInstance& instance, K3DScene* scene);

// The next mipmap level of a width x height RGBA image, each level the box-filtered half of the
// one before: (width / 2) x (height / 2), or 1 x (height / 2) for a one-texel-wide image, or
// (width / 2) x 1 for a one-texel-high one. Writes *nextWidth x *nextHeight texels to next and
// returns 1; returns 0 when the image is 1 x 1 and has no next level.
int32_t BuildNextMipLevel(const uint8_t* image, int32_t width, int32_t height, uint8_t* next,
                          int32_t* nextWidth, int32_t* nextHeight);
