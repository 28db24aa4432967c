// The IT loader's own operations beside KSS_LoadIT, for tools and tests that load many modules
// in one process. The application never releases its module.
#pragma once

#include "sound/kss_types.h"

// Frees a module made by KSS_LoadIT and everything it owns. Null is allowed.
void ReleaseModule(KSSModule* module);
