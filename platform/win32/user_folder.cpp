// The user's folder for the program's files: Emberbox in the local application data folder.
#include "platform/user_folder.h"

#include <shlobj.h>

#include <cerrno>
#include <cstdio>

#include "win32.h"

const char PlatformPathSeparator = '\\';

int32_t PlatformUserFolder(char* folder, size_t size, const char** reason) {
  char localData[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localData) !=
      S_OK) {
    *reason = "the system names no local application data folder";
    return 0;
  }
  int length = std::snprintf(folder, size, "%s\\Emberbox", localData);
  if (length > 0 && static_cast<size_t>(length) < size) return 1;
  *reason = "File name too long";
  return 0;
}

static int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// 0 when path names a folder, ENOTDIR when it names a file, or why it cannot be read.
static int FolderState(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoOf(GetLastError());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

// One level at a time from the top, past the drive (C:\), as mkdir -p does.
int PlatformMakeFolders(const char* folder) {
  char path[MAX_PATH];
  if (std::snprintf(path, sizeof path, "%s", folder) >= static_cast<int>(sizeof path)) {
    return ENAMETOOLONG;
  }
  if (path[0] == '\0') return ENOENT;
  char* at = path + 1;
  if (path[1] == ':' && IsSeparator(path[2])) at = path + 3;
  for (;; at++) {
    if (*at != '\0' && !IsSeparator(*at)) continue;
    char kept = *at;
    *at = '\0';
    if (!CreateDirectoryA(path, nullptr)) {
      DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return ErrnoOf(error);
      if (int state = FolderState(path)) return state;
    }
    *at = kept;
    if (kept == '\0') return 0;
  }
}
