// Offscreen OpenGL surfaces: a context with colour and depth buffers of a given size and no
// window, for frames that are read back instead of shown. No display is needed.
//
// Threading: everything here is called on the thread that created the surface; the context is
// current on that thread from creation until the surface is destroyed.
#pragma once

#include <cstdint>

struct PlatformOffscreenGl;

// Creates a width x height surface with 8 bits each of red, green, blue and alpha, a depth
// buffer of at least depthBits, and an OpenGL compatibility context (1.1 immediate mode works),
// and makes the context current on the calling thread. Null on failure, with *failure naming
// the step that failed.
PlatformOffscreenGl* PlatformCreateOffscreenGl(int32_t width, int32_t height, int32_t depthBits,
                                               const char** failure);

// Waits for the drawing to finish and copies the surface into bgra: width x height pixels of 4
// bytes (blue, green, red, alpha), bottom row first as OpenGL counts them. That is the software
// rasteriser's own layout, so the read is a plain copy. Blending writes alpha, but it means
// nothing once the frame is on a screen.
void PlatformReadOffscreenGl(PlatformOffscreenGl* surface, uint8_t* bgra);

// Releases the context and the surface; the calling thread has no current context afterwards.
void PlatformDestroyOffscreenGl(PlatformOffscreenGl* surface);
