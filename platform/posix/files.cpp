// Loose files through the system's stat.
#include "platform/files.h"

#include <sys/stat.h>

int32_t PlatformRegularFileSize(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) return -1;
  return static_cast<int32_t>(info.st_size);
}
