// The mixing function the output drivers call. It is KSS_Mix unless a test puts a fake mixer in
// its place to watch what the drivers ask for.
#pragma once

#include <cstdint>

typedef void (*OutputMixFunction)(int32_t byteCount, void* buffer);

// Null restores KSS_Mix. Set it only while no driver runs.
void SetOutputMixFunction(OutputMixFunction mix);
OutputMixFunction OutputMix();
