// FLTK ends the process when it cannot open the display itself, so the connection is opened
// here and handed to it, once the X server has answered its first contact (XServerStalled).
#include "platform/fltk/display.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>

#include "platform/x11/server_probe.h"

namespace {

char openProblem[192];  // why XOpenDisplay failed; "" until it did

}  // namespace

const char* FltkDisplayProblem() {
  const char* name = std::getenv("DISPLAY");
  if (!name) return "DISPLAY is not set";
  if (!*name) return "DISPLAY is empty";
  return openProblem[0] ? openProblem : nullptr;
}

bool OpenFltkDisplay() {
  if (fl_display) return true;
  if (XServerStalled()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    std::snprintf(openProblem, sizeof openProblem, "no X server takes the connection at DISPLAY '%s'",
                  name ? name : "");
    return false;
  }
  fl_open_display(display);
  return true;
}
