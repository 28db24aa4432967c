// The user's folder for the program's files, in the XDG state directory.
#include "platform/user_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char PlatformPathSeparator = '/';

static bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

// Why HOME gives no folder, or null when it is an absolute path.
static const char* HomeProblem(const char* home) {
  if (!home) return "HOME is not set";
  if (!*home) return "HOME is empty";
  if (!IsAbsolute(home)) return "HOME is not an absolute path";
  return nullptr;
}

// A relative XDG_STATE_HOME is not a valid setting and is passed over.
int32_t PlatformUserFolder(char* folder, size_t size, const char** reason) {
  const char* state = std::getenv("XDG_STATE_HOME");
  int length = 0;
  if (IsAbsolute(state)) {
    length = std::snprintf(folder, size, "%s/emberbox", state);
  } else {
    const char* home = std::getenv("HOME");
    if (const char* problem = HomeProblem(home)) {
      *reason = problem;
      return 0;
    }
    length = std::snprintf(folder, size, "%s/.local/state/emberbox", home);
  }
  if (length > 0 && static_cast<size_t>(length) < size) return 1;
  *reason = std::strerror(ENAMETOOLONG);
  return 0;
}

// As mkdir -p does, one level at a time from the top.
int PlatformMakeFolders(const char* folder) {
  char path[4096];
  if (std::snprintf(path, sizeof path, "%s", folder) >= static_cast<int>(sizeof path)) {
    return ENAMETOOLONG;
  }
  for (char* slash = std::strchr(path + 1, '/');; slash = std::strchr(slash + 1, '/')) {
    if (slash) *slash = '\0';
    int failed = mkdir(path, 0700) != 0 && errno != EEXIST;
    int error = errno;
    if (slash) *slash = '/';
    if (failed) return error;
    if (!slash) break;
  }
  struct stat info;
  if (stat(path, &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}
