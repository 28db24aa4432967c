// The sound system's own message boxes, for platform failures inside its drivers.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/message_box.h"
#include "sound/output/drivers.h"

static void ShowFormatted(const char* caption, const char* format, va_list arguments) {
  char text[1000];
  std::vsnprintf(text, sizeof text, format, arguments);
  PlatformShowMessageBox(caption, text);
}

void ShowWarning(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ShowFormatted("Korvo Sound System", format, arguments);
  va_end(arguments);
}

void ShowFatalError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ShowFormatted("Fatal Error!!", format, arguments);
  va_end(arguments);
  // This may run on the refill thread or the window thread while the main thread carries on:
  // exit() would run static destructors under its feet, so flush what is buffered and go.
  std::fflush(nullptr);
  std::_Exit(1);
}
