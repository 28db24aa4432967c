// The display connection the FLTK windows share.
#pragma once

// Opens it on first use. False when there is no display to open, in which case FLTK must not
// be asked to open one: it would end the process.
bool OpenFltkDisplay();
