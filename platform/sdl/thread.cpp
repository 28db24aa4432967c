// Threads through SDL; the process priority through the system's nice values.
#include "platform/thread.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#ifdef __linux__
#include <dirent.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#endif

const char PlatformStartThreadCall[] = "PlatformStartThread()";

PlatformThread* PlatformStartThread(const char* name, PlatformThreadEntry entry, void* argument,
                                    uint64_t* id) {
  SDL_Thread* thread = SDL_CreateThread(entry, name, argument);
  if (!thread) return nullptr;
  *id = SDL_GetThreadID(thread);
  return reinterpret_cast<PlatformThread*>(thread);
}

int32_t PlatformJoinThread(PlatformThread* thread) {
  int result = 0;
  SDL_WaitThread(reinterpret_cast<SDL_Thread*>(thread), &result);
  return result;
}

void PlatformDetachThread(PlatformThread* thread) {
  SDL_DetachThread(reinterpret_cast<SDL_Thread*>(thread));
}

void PlatformSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

#ifdef __linux__

// The nice value "high" priority stands for; lower is more urgent.
constexpr int kHighPriorityNice = -10;

// An unprivileged process may lower its nice value down to 20 - RLIMIT_NICE.
static int LowestUnprivilegedNice() {
  rlimit limit;
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return 20;
  if (limit.rlim_cur == RLIM_INFINITY) return -20;
  return 20 - static_cast<int>(limit.rlim_cur > 40 ? 40 : limit.rlim_cur);
}

void PlatformRaiseProcessPriority() {
  int target = LowestUnprivilegedNice();
  if (target < kHighPriorityNice) target = kHighPriorityNice;
  // Nice values belong to threads here, so every thread of the process is raised; threads
  // started later inherit the value from the thread that starts them.
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    id_t thread = static_cast<id_t>(std::strtol(entry->d_name, nullptr, 10));
    errno = 0;
    int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && target < current) setpriority(PRIO_PROCESS, thread, target);
  }
  closedir(tasks);
}

#else

void PlatformRaiseProcessPriority() {}

#endif
