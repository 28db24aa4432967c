// The sound system's log: logfile.txt in the user's state directory, created (or replaced) by the
// first line of a run and appended to line by line, so a crash loses nothing written before it.
// A log that cannot be written is reported once on standard error and then left out: the show
// does not depend on it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/output/drivers.h"

enum LogState { LOG_NOT_CREATED, LOG_CREATED, LOG_UNAVAILABLE };

static LogState logState = LOG_NOT_CREATED;
static char logPath[4096];

static void GiveUpLog(const char* what, const char* path, int error) {
  std::fprintf(stderr, "KSS: cannot %s '%s' (%s); going on without a log\n", what, path,
               std::strerror(error));
  logState = LOG_UNAVAILABLE;
}

static bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// $XDG_STATE_HOME/emberbox, else ~/.local/state/emberbox. A relative XDG_STATE_HOME is not a
// valid setting and is passed over.
static bool FormatStateDirectory(char* directory, size_t size) {
  const char* state = std::getenv("XDG_STATE_HOME");
  int length = 0;
  if (IsAbsolute(state)) {
    length = std::snprintf(directory, size, "%s/emberbox", state);
  } else {
    const char* home = std::getenv("HOME");
    if (!IsAbsolute(home)) return false;
    length = std::snprintf(directory, size, "%s/.local/state/emberbox", home);
  }
  return length > 0 && static_cast<size_t>(length) < size;
}

// Creates directory and every missing folder above it, as mkdir -p does.
static int MakeDirectories(char* directory) {
  for (char* slash = std::strchr(directory + 1, '/');; slash = std::strchr(slash + 1, '/')) {
    if (slash) *slash = '\0';
    int failed = mkdir(directory, 0700) != 0 && errno != EEXIST;
    int error = errno;
    if (slash) *slash = '/';
    if (failed) return error;
    if (!slash) break;
  }
  struct stat info;
  if (stat(directory, &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Finds the path and makes its directory; false (having said why) when there is no usable one.
static bool PrepareLogPath() {
  char directory[sizeof logPath - 16];
  if (!FormatStateDirectory(directory, sizeof directory)) {
    GiveUpLog("find a state directory for", "logfile.txt", ENOENT);
    return false;
  }
  std::snprintf(logPath, sizeof logPath, "%s/logfile.txt", directory);
  if (int error = MakeDirectories(directory)) {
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
