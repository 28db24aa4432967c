// The program's icon: a small flame, drawn in code so that no image file is needed.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

// The flame at 32 x 32 on black, one sample per pixel: the setup dialog's icon and the Windows
// build's.
const PlatformDialogIcon* ProgramIcon();

// The flame itself, for drawing it at other sizes (tools/assets/make_icon). A point is given
// `across` the icon (-1 left edge, 1 right edge) and `down` it (0 top, 1 bottom); heights t
// run from the flame's base (0), kProgramIconBase above the bottom edge, to its tip (1).
inline constexpr float kProgramIconBase = 0.06f;  // of the icon's height
float ProgramIconHalfWidth(float t);              // in halves of the icon's width
float ProgramIconHeat(float across, float down);  // 0 outside the flame, up to 1 inside
void ProgramIconColour(float heat, float* rgb);   // heat 0..1 to red, green, blue 0..255
