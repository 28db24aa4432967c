// The console's Ctrl+C and the session's end reach a windowed program as window messages of
// their own; nothing is watched here.
#include "platform/end_requests.h"

int32_t PlatformWatchEndRequests() { return 1; }

int32_t PlatformEndRequested() { return 0; }

int PlatformEndRequestFd() { return -1; }
