// Bounded inputs and outputs renamed into place; the signal handler that removes unfinished
// outputs. Sections: Signals, Start-up, Inputs, Outputs.
#include "tools/tool-files/tool_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/standard_streams.h"

extern char** environ;

namespace toolfiles {
namespace {

// ---------------------------------------------------------------------------------------------
// Signals

// The temporary files being written, for the signal handler: a fixed table, because the
// handler may neither allocate nor take a lock. A slot is claimed (kFilling) before its path
// is copied in and published (kReady) after, so the handler never reads a half-written path.
constexpr int kSlots = 64;
enum SlotState : int { kFree, kFilling, kReady };
std::atomic<int> slotStates[kSlots];
char slotPaths[kSlots][4096];
// Threads between creating a temporary file and publishing its slot. Each has the ending
// signals blocked meanwhile, so the handler runs on another thread and waits for them:
// otherwise a signal in that gap would leave a file nobody removes. Once the handler has
// begun (`ending`), no thread creates another file: the other threads go on running until the
// process ends, and a file made after the handler's sweep would stay behind.
std::atomic<int> creating{0};
std::atomic<bool> ending{false};

// SIGPIPE: a reader that goes away (`jpeg-decode IN OUT | head`) ends the tool as an
// interrupt would, and the unfinished output goes with it.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// The program writing one of the temporary files, if any: killed and waited for before the
// files are removed.
std::atomic<pid_t> watchedChild{0};

void EndWatchedChild() {
  const pid_t child = watchedChild.load();
  if (child <= 0) return;
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Only async-signal-safe calls (a wait on a lock-free atomic, kill, waitpid, unlink). A path
// renamed into place already is gone from its temporary name, so unlinking it there does
// nothing.
void RemoveTemporaries() {
  ending.store(true);
  while (creating.load() != 0) {
  }
  EndWatchedChild();
  for (int i = 0; i < kSlots; i++) {
    if (slotStates[i].load(std::memory_order_acquire) == kReady) unlink(slotPaths[i]);
  }
}

void RemoveTemporariesAndEnd(int signal) {
  RemoveTemporaries();
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered as the handler returns: the tool ends of the signal, as it would
}

// A signal that was ignored when the tool started (nohup, or SIGXFSZ so that writes past a
// size limit fail with EFBIG instead) stays ignored.
void CatchEndingSignals() {
  for (int signal : kEndingSignals) {
    struct sigaction previous = {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

int ClaimSlot(const std::string& path) {
  if (path.size() >= sizeof slotPaths[0]) return -1;
  for (int i = 0; i < kSlots; i++) {
    int expected = kFree;
    if (!slotStates[i].compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
    slotStates[i].store(kReady, std::memory_order_release);
    return i;
  }
  return -1;  // more outputs at once than slots: this one is not removed by a signal
}

sigset_t BlockEndingSignals() {
  sigset_t signals, previous;
  sigemptyset(&signals);
  for (int signal : kEndingSignals) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  return previous;
}

sigset_t BeginCreating() {
  const sigset_t previous = BlockEndingSignals();
  creating.fetch_add(1);
  if (ending.load()) {
    creating.fetch_sub(1);
    for (;;) pause();  // the handler is removing the files and ending the process
  }
  return previous;
}

void EndCreating(const sigset_t& previous) {
  creating.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);  // a signal held back is delivered here
}

void ReleaseSlot(int slot) {
  if (slot >= 0) slotStates[slot].store(kFree, std::memory_order_release);
}

char toolName[64];
int outOfMemoryExit = 1;

// Called by operator new when it finds no memory; it never returns, so no allocation failure
// reaches the tool as an exception. Uses only calls that need no memory of their own.
void EndOutOfMemory() {
  const char tail[] = ": out of memory\n";
  ssize_t said = write(STDERR_FILENO, toolName, std::strlen(toolName));
  if (said >= 0) said = write(STDERR_FILENO, tail, sizeof tail - 1);
  static_cast<void>(said);  // with standard error gone there is nowhere left to say it
  RemoveTemporaries();
  _exit(outOfMemoryExit);
}

std::once_flag setUp;
mode_t newFileMode = 0644;  // what a file made by open(..., 0666) would get under the umask

void SetUpOnce() {
  std::call_once(setUp, [] {
    const mode_t mask = umask(022);
    umask(mask);
    newFileMode = 0666 & ~mask;
    CatchEndingSignals();
  });
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string MiB(size_t bytes) {
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

std::string WriteError(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

void StartTool(const char* tool, int outOfMemoryStatus) {
  // A descriptor that is closed at start would be the next one open() hands out: the output
  // file would then also be standard output, and the narration would land in it.
  PlatformOpenStandardStreams();
  std::snprintf(toolName, sizeof toolName, "%s", tool);
  outOfMemoryExit = outOfMemoryStatus;
  std::set_new_handler(EndOutOfMemory);
}


// ---------------------------------------------------------------------------------------------
// Inputs

bool SameFile(const char* path, const char* other) {
  struct stat first, second;
  return stat(path, &first) == 0 && stat(other, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool ReadInput(const char* path, size_t limit, std::vector<uint8_t>* bytes, std::string* error) {
  // Not blocking: opening a FIFO would otherwise wait for a writer before fstat can refuse it.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A socket cannot be opened at all (ENXIO): say what it is, as for a FIFO or a device.
    const int openError = errno;
    struct stat info;
    if (stat(path, &info) == 0 && S_ISSOCK(info.st_mode)) {
      *error = "cannot read " + Quoted(path) + ": " + KindOf(info.st_mode);
    } else {
      *error = "cannot open " + Quoted(path) + ": " + std::strerror(openError);
    }
    return false;
  }
  struct stat info;
  std::string reason;
  if (fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = KindOf(info.st_mode);
  } else if (static_cast<uintmax_t>(info.st_size) > limit) {
    reason = "it is larger than " + MiB(limit);
  }
  bytes->clear();
  if (reason.empty()) {
    // The file may grow while it is read: never more than one byte past the limit.
    bytes->resize(static_cast<size_t>(info.st_size) + 1);
    size_t done = 0;
    for (;;) {
      if (done == bytes->size()) {
        if (done > limit) break;
        bytes->resize(std::min(limit + 1, done * 2));
      }
      const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        reason = std::strerror(errno);
        break;
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    if (reason.empty() && done > limit) reason = "it is larger than " + MiB(limit);
    bytes->resize(done);
  }
  close(fd);
  if (reason.empty()) return true;
  bytes->clear();
  *error = "cannot read " + Quoted(path) + ": " + reason;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Outputs

bool BeginOutput(const std::string& path, Output* out, std::string* error) {
  SetUpOnce();
  *out = Output{};
  out->path = path;
  struct stat info;
  // stat follows a symbolic link: a link to a device is refused as the device is.
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    *error = "cannot write " + Quoted(path) + ": " + KindOf(info.st_mode);
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    *error = "cannot write " + Quoted(path) + ": it names a folder";
    return false;
  }
  std::string temporary = folder + "." + name + ".XXXXXX";
  const sigset_t previousMask = BeginCreating();
  // mkstemp creates with O_EXCL: the name is new, never a file or a link planted there.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  const int createError = errno;
  if (fd >= 0) out->slot = ClaimSlot(temporary);
  EndCreating(previousMask);
  if (fd < 0) {
    *error = "cannot create " + Quoted(path) + ": " + std::strerror(createError);
    return false;
  }
  out->temporary = temporary;
  out->file = fdopen(fd, "wb");
  if (!out->file || fchmod(fd, newFileMode) != 0) {
    *error = "cannot create " + Quoted(path) + ": " + std::strerror(errno);
    if (!out->file) close(fd);
    out->file = nullptr;
    AbandonOutput(out);
    return false;
  }
  return true;
}

bool Write(Output* out, const void* bytes, size_t count) {
  if (out->writeError != 0) return false;
  if (count == 0) return true;
  errno = 0;
  if (std::fwrite(bytes, 1, count, out->file) == count) return true;
  out->writeError = errno != 0 ? errno : EIO;
  return false;
}

bool FinishOutput(Output* out, std::string* error) {
  int failure = out->writeError;
  errno = 0;
  if (!failure && std::fflush(out->file) != 0) failure = errno != 0 ? errno : EIO;
  if (!failure && out->durable && fsync(fileno(out->file)) != 0) failure = errno;
  if (std::fclose(out->file) != 0 && !failure) failure = errno;
  out->file = nullptr;
  if (!failure && std::rename(out->temporary.c_str(), out->path.c_str()) != 0) failure = errno;
  if (failure) {
    *error = "cannot write " + Quoted(out->path) + ": " + WriteError(failure);
    AbandonOutput(out);
    return false;
  }
  ReleaseSlot(out->slot);
  out->slot = -1;
  out->temporary.clear();
  return true;
}

void AbandonOutput(Output* out) {
  if (out->file) std::fclose(out->file);
  out->file = nullptr;
  if (!out->temporary.empty()) unlink(out->temporary.c_str());
  ReleaseSlot(out->slot);
  out->slot = -1;
  out->temporary.clear();
}

// ---------------------------------------------------------------------------------------------
// Children

bool SpawnChild(const std::string& path, char* const argv[], int inFd, int outFd, pid_t* child,
                std::string* error) {
  SetUpOnce();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inFd >= 0) posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  // The child starts with the mask the tool had and with SIGPIPE at its default, whatever the
  // tool does with it; between the start and the child's being watched no ending signal comes.
  const sigset_t previous = BlockEndingSignals();
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &previous);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int failure = posix_spawn(child, path.c_str(), &actions, &attributes, argv, environ);
  if (failure == 0) watchedChild.store(*child);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) *error = std::strerror(failure);
  return failure == 0;
}

int WaitChild(pid_t child) {
  // Waited for without reaping it first: until it is reaped its number cannot be reused, so the
  // handler, which may still kill it meanwhile, never kills another process.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  const sigset_t previous = BlockEndingSignals();
  watchedChild.store(0);
  int status = 0;
  const pid_t got = waitpid(child, &status, 0);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return got == child ? status : -1;
}

}  // namespace toolfiles
