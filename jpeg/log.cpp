// JpegLog: the decoder's narration sink and its default writer.
#include <cstdarg>
#include <cstdio>

#include "jpeg/jpeg.h"

JpegLogSink JpegLog = {WriteJpegLogToStdout, 0};

void WriteJpegLogToStdout(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void JpegLogSink::Print(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (callback != nullptr) callback(text);
}

void JpegLogSink::SetError(int32_t category) {
  lastError = category;
}
