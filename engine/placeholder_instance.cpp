// PLACEHOLDER until the engine instance lands (operations 1 to 8 and 33 to 36): lets
// everything link. Delete this file then.
#include "engine/k3d.h"

// Defines the two engine globals and stub instance operations that mostly do nothing or report 0.
// Both globals are also defined in engine/k3d_instance.cpp, so the two files cannot be linked
// together.
K3DProfile K3DProfiling = {};
K3DMessageHandler K3DApplicationHandler = nullptr;

int32_t K3DInstance::EnumerateDevices(K3DDevice** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  // The outputs are cleared first, so a caller that ignores the result sees an empty list.
  return 0;
}
int32_t K3DInstance::Init(void*, const K3DDevice*, const K3DDisplayMode*) { return 0; }
int32_t K3DInstance::Render(K3DScene*) { return 0; }
int32_t K3DInstance::Kill() { return 0; }
void K3DInstance::SetApplicationName(const char*) {}
PlatformWindow* K3DInstance::GetWindow() { return window; }
void K3DInstance::SetMessageHandler(K3DMessageHandler handler) { K3DApplicationHandler = handler; }
const char* K3DInstance::GetErrorText() { return errorText; }
void K3DInstance::StartProfiling() {}
void K3DInstance::StopProfiling() {}
double K3DInstance::GetPolygonsPerSecond() { return 0; }
double K3DInstance::GetFramesPerSecond() { return 0; }
// The text is dropped, so GetErrorText does not reflect it.
void K3DInstance::SetError(const char*) {}
