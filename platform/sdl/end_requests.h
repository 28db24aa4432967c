// What the window loops and the dialog of this backend need from the end requests of
// platform/end_requests.h.
#pragma once

// The read end of a pipe that holds a byte for every request, for a toolkit loop to watch (the
// dialog): -1 when requests are not taken. Non-blocking; the watcher drains it.
int EndRequestDialogFd();
