// The standard descriptors, opened on the null device where one was closed.
#include "platform/standard_streams.h"

#ifdef _WIN32

void PlatformOpenStandardStreams() {}

#else

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void PlatformOpenStandardStreams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself, while the ones below it are open.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

#endif
