// SIGINT, SIGTERM and SIGHUP as requests to end (platform/end_requests.h).
//
// The handler may only use async-signal-safe calls: it counts the request in a lock-free atomic
// and writes a byte into two pipes, one that a watcher thread waits on (it then wakes every
// window loop through SDL's event queue, which a handler must not touch) and one that the
// dialog's toolkit loop watches. Both write ends are non-blocking, so the handler never waits.
#include "platform/end_requests.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/thread.h"
#include "sdl_window.h"

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> requestCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free count");
int watcherPipe[2] = {-1, -1};
int dialogPipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  if (requestCount.fetch_add(1) > 0) {
    // The second request: the signal's own action, at once, as the handler returns.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    return;
  }
  const int savedErrno = errno;
  const char byte = 1;
  ssize_t ignored = write(watcherPipe[1], &byte, 1);
  ignored = write(dialogPipe[1], &byte, 1);
  (void)ignored;
  errno = savedErrno;
}

int32_t WatchForRequests(void*) {
  char byte;
  for (;;) {
    const ssize_t got = read(watcherPipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    WakeEveryWindowLoop();
  }
}

bool MakePipe(int ends[2], bool readEndBlocks) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  if (fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) return false;
  return readEndBlocks || fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0;
}

}  // namespace

int32_t PlatformWatchEndRequests() {
  if (watcherPipe[0] >= 0) return 1;
  if (!MakePipe(watcherPipe, true) || !MakePipe(dialogPipe, false)) return 0;
  uint64_t id = 0;
  PlatformThread* watcher = PlatformStartThread("end requests", WatchForRequests, nullptr, &id);
  if (!watcher) return 0;
  PlatformDetachThread(watcher);
  for (int signal : kEndSignals) {
    struct sigaction previous = {};
    // A signal ignored from the start (nohup) stays ignored.
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kEndSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
  }
  return 1;
}

int32_t PlatformEndRequested() { return requestCount.load() > 0 ? 1 : 0; }

int PlatformEndRequestFd() { return dialogPipe[0]; }
