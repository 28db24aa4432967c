// Before anything opens the display, XServerStalled makes the first contact itself, on a
// socket of its own and with a time-out: it connects as Xlib would and sends the connection
// set-up, and any answer at all (even a refusal for want of authorisation) will do. A server
// that accepts the connection and never answers would otherwise hold Xlib, and the program in
// it, for good. Sockets only: both the SDL window and the FLTK dialogs ask it first.
#include "platform/x11/server_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kFirstAnswerSeconds = 10;

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for events on fd until the deadline; false when it passed first.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd watched = {fd, events, 0};
    const int ready = poll(&watched, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // let the read or write say what is wrong
  }
}

// A non-blocking connect that waits until the deadline: -1 when it failed (the caller then
// leaves the verdict to Xlib), -2 when the deadline passed.
int ConnectBefore(int family, const sockaddr* address, socklen_t length,
                  Clock::time_point deadline) {
  const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, address, length) == 0) return fd;
  if (errno != EINPROGRESS && errno != EAGAIN) {
    close(fd);
    return -1;
  }
  if (!WaitFor(fd, POLLOUT, deadline)) {
    close(fd);
    return -2;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The local server's socket, in the abstract namespace first and then as a file, as Xlib
// tries them.
int ConnectLocally(const std::string& number, Clock::time_point deadline) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (bool abstract : {true, false}) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + offset, path.c_str(), path.size());
    // An abstract name counts its bytes exactly; a file's path ends with its zero.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                    path.size() + (abstract ? 0 : 1));
    const int fd =
        ConnectBefore(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline);
    if (fd != -1) return fd;
  }
  return -1;
}

int ConnectOverNetwork(const std::string& host, const std::string& number,
                       Clock::time_point deadline) {
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* at = found; at && fd == -1; at = at->ai_next)
    fd = ConnectBefore(at->ai_family, at->ai_addr, at->ai_addrlen, deadline);
  freeaddrinfo(found);
  return fd;
}

// For display names of the usual forms, [host]:number[.screen]; -1 for any other form, or
// when the connection fails (Xlib then says so itself), -2 when it did not come in time.
int ConnectToDisplay(const char* name, Clock::time_point deadline) {
  const std::string display = name;
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos || (colon > 0 && display[colon - 1] == ':')) return -1;
  const std::string host = display.substr(0, colon);
  const size_t dot = display.find('.', colon);
  const std::string number =
      display.substr(colon + 1, dot == std::string::npos ? dot : dot - colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return -1;
  if (host.empty() || host == "unix") return ConnectLocally(number, deadline);
  if (host.find('/') != std::string::npos) return -1;
  return ConnectOverNetwork(host, number, deadline);
}

// The connection set-up of the X protocol, version 11.0, little-endian, with no
// authorisation: every server answers it, if only to refuse it.
bool Answers(int fd, Clock::time_point deadline) {
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  size_t sent = 0;
  while (sent < sizeof setup) {
    const ssize_t n = send(fd, setup + sent, sizeof setup - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return true;  // the server went away: that is for Xlib to report
    }
  }
  return WaitFor(fd, POLLIN, deadline);
}

bool ProbeStalls() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kFirstAnswerSeconds);
  const int fd = ConnectToDisplay(name, deadline);
  bool stalled = fd == -2;
  if (fd >= 0) {
    stalled = !Answers(fd, deadline);
    close(fd);
  }
  if (stalled) {
    std::fprintf(stderr, "The X server at '%s' did not answer within %d seconds\n", name,
                 kFirstAnswerSeconds);
  }
  return stalled;
}

}  // namespace

bool XServerStalled() {
  static std::once_flag probed;
  static bool stalled = false;
  std::call_once(probed, [] { stalled = ProbeStalls(); });
  return stalled;
}
