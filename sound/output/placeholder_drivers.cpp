// PLACEHOLDER until the output drivers land: lets everything link. Delete this file then.
#include <cstdlib>

#include "sound/output/drivers.h"

int32_t StartStreamingDriver(PlatformWindow*, int32_t, int32_t, int32_t, int32_t) { return 1; }
int32_t StopStreamingDriver() { return 1; }
int32_t StartSilentDriver(PlatformWindow*) { return 1; }
int32_t StopSilentDriver() { return 1; }
void WriteLog(const char*, ...) {}
void ShowWarning(const char*, ...) {}
void ShowFatalError(const char*, ...) { std::exit(1); }
