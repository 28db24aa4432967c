// FLTK ends the process when it cannot open the display itself, so the connection is opened
// here and handed to it.
#include "platform/fltk/display.h"

#include <FL/Fl.H>
#include <FL/x.H>

bool OpenFltkDisplay() {
  if (fl_display) return true;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
  return true;
}
