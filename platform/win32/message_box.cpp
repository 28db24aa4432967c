// Message boxes through MessageBoxA.
#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32.h"

static bool UnattendedRun() {
  const char* setting = std::getenv("EMBERBOX_MESSAGES");
  return setting && std::strcmp(setting, "stderr") == 0;
}

// Topmost: a box raised while the fullscreen render window (itself topmost) covers the screen
// would otherwise open behind it, out of reach, and hold its thread for good.
void PlatformShowMessageBox(const char* caption, const char* text) {
  if (UnattendedRun()) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    return;
  }
  MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
}
