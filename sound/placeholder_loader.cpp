// PLACEHOLDER until the loader lands: lets everything link. Delete this file then.
#include "sound/kss.h"

KSSModule* KSS_LoadIT(const uint8_t*, int32_t, int32_t) { return nullptr; }
