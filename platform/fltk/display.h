// The X display of the FLTK dialogs and message boxes.
#pragma once

// Opens FLTK's connection to the display unless it is open already. False when there is no
// display to reach, or it stalled at its first contact (XServerStalled).
bool OpenFltkDisplay();

// Why no display can be opened, in words for a message: "DISPLAY is not set" or "DISPLAY is
// empty" before any try, what stood in the way once OpenFltkDisplay failed to open the one
// DISPLAY names, null otherwise (also after a stall, which XServerStalled has said already).
const char* FltkDisplayProblem();
