// The user's files: POSIX calls everywhere but on Windows, which keeps the runtime's plain file
// calls (text mode, as the log has always been written there).
#include "platform/user_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32

const char* PlatformCheckUserFolder(const char*) { return nullptr; }

static const char* WriteWith(const char* path, const char* mode, const void* bytes,
                             size_t count) {
  FILE* file = std::fopen(path, mode);
  if (!file) return std::strerror(errno);
  const bool written = std::fwrite(bytes, 1, count, file) == count;
  const int error = errno;
  if (std::fclose(file) != 0 || !written) return std::strerror(written ? errno : error);
  return nullptr;
}

const char* PlatformReplaceUserFile(const char* path, const void* bytes, size_t count) {
  return WriteWith(path, "w", bytes, count);
}

const char* PlatformAppendUserFile(const char* path, const void* bytes, size_t count) {
  return WriteWith(path, "a", bytes, count);
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* PlatformCheckUserFolder(const char* folder) {
  struct stat info;
  if (stat(folder, &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  if (info.st_uid != geteuid()) return "it belongs to another user";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return "others can write to it";
  return nullptr;
}

static const char* WriteAll(int fd, const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = write(fd, at, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::strerror(errno);
    at += written;
    count -= static_cast<size_t>(written);
  }
  return nullptr;
}

// Nothing at path, or a regular file; a link there is refused rather than replaced, so a file
// of the user's own that it points to is not cut off from its name without a word.
static const char* CheckReplaceable(const char* path) {
  struct stat info;
  if (lstat(path, &info) != 0) return errno == ENOENT ? nullptr : std::strerror(errno);
  if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  return nullptr;
}

const char* PlatformReplaceUserFile(const char* path, const void* bytes, size_t count) {
  if (const char* refused = CheckReplaceable(path)) return refused;
  std::string temporary = std::string(path) + ".XXXXXX";
  // A new name, made with O_EXCL: never a file or a link that someone left there.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const char* failure = WriteAll(fd, bytes, count);
  if (close(fd) != 0 && !failure) failure = std::strerror(errno);
  if (!failure && std::rename(temporary.c_str(), path) != 0) failure = std::strerror(errno);
  if (failure) unlink(temporary.c_str());
  return failure;
}

const char* PlatformAppendUserFile(const char* path, const void* bytes, size_t count) {
  // O_NONBLOCK: a FIFO put in the file's place would otherwise hold the open until a reader
  // came; it is refused below like any other file that is not regular.
  const int fd = open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
  struct stat info;
  const char* failure = nullptr;
  if (fstat(fd, &info) != 0) {
    failure = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    failure = "it is not a regular file";
  } else {
    failure = WriteAll(fd, bytes, count);
  }
  if (close(fd) != 0 && !failure) failure = std::strerror(errno);
  return failure;
}

#endif
