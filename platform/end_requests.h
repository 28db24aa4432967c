// Requests from outside to end the program (on POSIX systems the signals SIGINT, SIGTERM and
// SIGHUP), taken as the viewer's own: every window of the program is asked to close
// (PLATFORM_WM_CLOSE, once per window, also to windows made after the request) and a modal
// dialog ends as by its close box. A second request ends the process at once, of its signal.
//
// The signal handler only counts the request and wakes a watcher thread through a pipe; the
// watcher wakes the window loops. Where the platform has no such signals this does nothing.
#pragma once

#include <cstdint>

// Starts taking the requests; called once, early, on the main thread. Returns 1, or 0 when
// they cannot be taken (they then end the process as they would have).
int32_t PlatformWatchEndRequests();

// 1 once a request has come.
int32_t PlatformEndRequested();

// The read end of a pipe that holds a byte for every request, for a toolkit's loop to watch (a
// dialog): -1 where requests are not taken, or do not come through a pipe. Non-blocking; the
// watcher drains it.
int PlatformEndRequestFd();
