// Message boxes through FLTK's alert, which carries the exclamation icon. Boxes wait for each
// other, so that threads never use the toolkit at once; none is shown while the setup dialog
// runs, since every caller comes after it.
#include "platform/message_box.h"

#include <FL/fl_ask.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/fltk/display.h"

namespace {

std::mutex boxes;

bool UnattendedRun() {
  const char* setting = std::getenv("EMBERBOX_MESSAGES");
  return setting && std::strcmp(setting, "stderr") == 0;
}

void WriteToStandardError(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

}  // namespace

void PlatformShowMessageBox(const char* caption, const char* text) {
  std::lock_guard<std::mutex> one(boxes);
  if (UnattendedRun() || !OpenFltkDisplay()) return WriteToStandardError(caption, text);
  fl_message_title(caption);
  const char* closeLabel = fl_close;
  fl_close = fl_ok;  // the alert's only button
  fl_alert("%s", text);
  fl_close = closeLabel;
}
