// Message boxes through SDL, which opens its own display connection for them, so they work
// before and after the render window exists and from any thread.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool MessagesGoToStandardError() {
  const char* setting = std::getenv("EMBERBOX_MESSAGES");
  if (setting && std::strcmp(setting, "stderr") == 0) return true;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (!display || !*display) && (!wayland || !*wayland);
}

static void WriteToStandardError(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

void PlatformShowMessageBox(const char* caption, const char* text) {
  if (MessagesGoToStandardError() ||
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr) != 0) {
    WriteToStandardError(caption, text);
  }
}
