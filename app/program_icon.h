// The program's icon: a small flame, drawn in code so that no image file is needed.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

// The flame at 32 x 32 on black, one sample per pixel: the setup dialog's icon and the Windows
// build's.
const PlatformDialogIcon* ProgramIcon();

// The same flame at size x size (1..1024) into size * size * 4 bytes, red, green, blue and alpha,
// top row first, on a transparent ground: each pixel averages 4 x 4 samples, and the flame's
// coolest rim fades into the ground instead of turning black. For the desktop's icons.
void DrawProgramIcon(int32_t size, uint8_t* rgba);
