// The OpenGL scene renderer: one K3DScene into one presented frame, on the window thread with
// the instance's context current.
#pragma once

#include <cstdint>

#include "engine/k3d.h"

// The OpenGL state every frame relies on, set once after the context is made current.
void SetInitialGlState();

// Draws scene and presents it (swaps the window's buffers; without a window, as when drawing
// into an offscreen surface, the frame is left in the buffer). Returns 1 when the frame was presented, 0 when it was rejected
// before drawing; either way a failure leaves its text in instance's errorText.
int32_t RenderFrame(K3DInstance& instance, K3DScene* scene);

// The next mipmap level of a width x height RGBA image, each level the box-filtered half of the
// one before: (width / 2) x (height / 2), or 1 x (height / 2) for a one-texel-wide image, or
// (width / 2) x 1 for a one-texel-high one. Writes *nextWidth x *nextHeight texels to next and
// returns 1; returns 0 when the image is 1 x 1 and has no next level.
int32_t BuildNextMipLevel(const uint8_t* image, int32_t width, int32_t height, uint8_t* next,
                          int32_t* nextWidth, int32_t* nextHeight);
