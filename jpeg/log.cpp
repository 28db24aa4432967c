// JpegLog: the decoder's narration sink and its default writer.
#include <cstdarg>
#include <cstdio>

#include "jpeg/jpeg.h"

// Formats printf-style decoder messages into one callback, stdout by default, and keeps the latest
// error category beside it.
JpegLogSink JpegLog = {WriteJpegLogToStdout, 0};

void WriteJpegLogToStdout(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

static void PrintTo(void (*callback)(const char*), const char* format, va_list arguments) {
  // Longer messages are cut to 1023 characters plus the terminator.
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  if (callback != nullptr) callback(text);
}

void JpegLogSink::Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  PrintTo(callback, format, arguments);
  va_end(arguments);
}

// Always false, so callers can return it directly; the category is recorded even when a null
// callback drops the text.
bool JpegLogSink::Fail(int32_t category, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  PrintTo(callback, format, arguments);
  va_end(arguments);
  SetError(category);
  return false;
}

void JpegLogSink::SetError(int32_t category) {
  lastError = category;
}
