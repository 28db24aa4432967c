// Loose files through the file's attributes.
#include "platform/files.h"

#include "win32.h"

// Returns a file's size in bytes, 0 when empty; -1 means a failed query, a directory or too large.
int32_t PlatformRegularFileSize(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info)) return -1;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  // A nonzero high half means 4 GiB or more.
  if (info.nFileSizeHigh != 0 || info.nFileSizeLow > INT32_MAX) return -1;
  return static_cast<int32_t>(info.nFileSizeLow);
}
