// The sound system's log: logfile.txt in the program's folder of the user (platform/user_folder.h),
// created (or replaced) by the first line of a run and appended to line by line, so a crash loses
// nothing written before it. A log that cannot be written is reported once on standard error and
// then left out: the show does not depend on it.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/user_folder.h"
#include "sound/output/drivers.h"

enum LogState { LOG_NOT_CREATED, LOG_CREATED, LOG_UNAVAILABLE };

static LogState logState = LOG_NOT_CREATED;
static char logPath[4096];

static void GiveUpLog(const char* what, const char* path, int error) {
  std::fprintf(stderr, "KSS: cannot %s '%s' (%s); going on without a log\n", what, path,
               std::strerror(error));
  logState = LOG_UNAVAILABLE;
}

// Finds the path and makes its folder; false (having said why) when there is no usable one.
static bool PrepareLogPath() {
  char folder[sizeof logPath - 16];
  if (!PlatformUserFolder(folder, sizeof folder)) {
    GiveUpLog("find a state directory for", "logfile.txt", ENOENT);
    return false;
  }
  std::snprintf(logPath, sizeof logPath, "%s%clogfile.txt", folder, PlatformPathSeparator);
  if (int error = PlatformMakeFolders(folder)) {
    GiveUpLog("create the directory of", logPath, error);
    return false;
  }
  return true;
}

void WriteLog(const char* format, ...) {
  if (logState == LOG_UNAVAILABLE) return;
  if (logState == LOG_NOT_CREATED && !PrepareLogPath()) return;
  bool creating = logState == LOG_NOT_CREATED;
  FILE* file = std::fopen(logPath, creating ? "w" : "a");
  if (!file) {
    GiveUpLog(creating ? "create" : "open", logPath, errno);
    return;
  }
  logState = LOG_CREATED;
  va_list arguments;
  va_start(arguments, format);
  int written = std::vfprintf(file, format, arguments);
  va_end(arguments);
  int closed = std::fclose(file);
  if (written < 0 || closed != 0) GiveUpLog("write", logPath, errno);
}
