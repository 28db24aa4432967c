// Threads, and the priority of the whole process.
#pragma once

#include <cstdint>

struct PlatformThread;

typedef int32_t (*PlatformThreadEntry)(void* argument);

// Starts entry(argument) on a new thread with the default stack. Fills *id with its identifier.
// Null on failure.
PlatformThread* PlatformStartThread(const char* name, PlatformThreadEntry entry, void* argument,
                                    uint64_t* id);
// The platform's name for the call that starts a thread, for failure texts.
extern const char PlatformStartThreadCall[];  // "CreateThread()"

// Waits for the thread to end and releases it; returns its result.
int32_t PlatformJoinThread(PlatformThread* thread);
// Lets the thread release itself when it ends.
void PlatformDetachThread(PlatformThread* thread);

// Suspends the calling thread for at least milliseconds.
void PlatformSleep(uint32_t milliseconds);

// Raises the priority of every thread of the process as far as the system lets an
// unprivileged process, up to "high"; does nothing where it needs privileges.
void PlatformRaiseProcessPriority();
