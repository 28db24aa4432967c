// The sound system's log: logfile.txt in the program's folder of the user (platform/user_folder.h),
// replaced by the first line of a run and appended to line by line, so a crash loses nothing
// written before it. A log that cannot be written is reported once on standard error and then
// left out: the show does not depend on it. So is a folder that others could write into and a
// link where the log goes (platform/user_file.h): the log is never written through either.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/user_file.h"
#include "platform/user_folder.h"
#include "sound/output/drivers.h"

enum LogState { LOG_NOT_CREATED, LOG_CREATED, LOG_UNAVAILABLE };

static LogState logState = LOG_NOT_CREATED;
static char logPath[4096];

static void GiveUpLog(const char* what, const char* path, const char* reason) {
  std::fprintf(stderr, "KSS: cannot %s '%s' (%s); going on without a log\n", what, path, reason);
  logState = LOG_UNAVAILABLE;
}

// Finds the path and makes its folder; false (having said why) when there is no usable one.
static bool PrepareLogPath() {
  char folder[sizeof logPath - 16];
  const char* missing = "";
  if (!PlatformUserFolder(folder, sizeof folder, &missing)) {
    GiveUpLog("find a state directory for", "logfile.txt", missing);
    return false;
  }
  std::snprintf(logPath, sizeof logPath, "%s%clogfile.txt", folder, PlatformPathSeparator);
  if (int error = PlatformMakeFolders(folder)) {
    GiveUpLog("create the directory of", logPath, std::strerror(error));
    return false;
  }
  if (const char* refused = PlatformCheckUserFolder(folder)) {
    GiveUpLog("use the directory of", logPath, refused);
    return false;
  }
  return true;
}

void WriteLog(const char* format, ...) {
  if (logState == LOG_UNAVAILABLE) return;
  if (logState == LOG_NOT_CREATED && !PrepareLogPath()) return;
  // The line is made first, so that the file is written in one piece.
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  // A rare long line is made in a buffer of its own (malloc, not a container: the Windows
  // executable carries no C++ runtime for this cold path).
  const size_t count = static_cast<size_t>(length);
  char* longLine = nullptr;
  const char* text = line;
  if (count >= sizeof line) {
    longLine = static_cast<char*>(std::malloc(count + 1));
    if (!longLine) return;
    va_start(arguments, format);
    std::vsnprintf(longLine, count + 1, format, arguments);
    va_end(arguments);
    text = longLine;
  }
  const bool creating = logState == LOG_NOT_CREATED;
  const char* failure = creating ? PlatformReplaceUserFile(logPath, text, count)
                                 : PlatformAppendUserFile(logPath, text, count);
  std::free(longLine);
  if (failure) {
    GiveUpLog(creating ? "create" : "open", logPath, failure);
    return;
  }
  logState = LOG_CREATED;
}
