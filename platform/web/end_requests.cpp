// A page has no signals to watch: leaving it or closing its tab reaches the show as the page's
// own events (see window.cpp), so nothing is watched here.
#include "platform/end_requests.h"

int32_t PlatformWatchEndRequests() { return 1; }

int32_t PlatformEndRequested() { return 0; }

int PlatformEndRequestFd() { return -1; }
