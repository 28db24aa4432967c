// PLACEHOLDER until the object model lands (factory operations 9 to 32): lets everything link.
// Delete this file then.
#include "engine/k3d.h"

// Stands in for the factory operations with stubs that create nothing. Each New and Copy returns
// null, which callers must already handle because the real factory returns it when an allocation
// fails. These are the same members that engine/k3d_factory.cpp defines, so only one of the two
// files can be linked into a program.
K3DTexture* K3DInstance::CopyTexture(const K3DTexture*) { return nullptr; }
K3DTexture* K3DInstance::NewTexture() { return nullptr; }
// Nothing leaks through the empty Delete bodies as long as objects come from this factory, since
// it hands none out.
void K3DInstance::DeleteTexture(K3DTexture*) {}
K3DMaterial* K3DInstance::CopyMaterial(const K3DMaterial*) { return nullptr; }
K3DMaterial* K3DInstance::NewMaterial() { return nullptr; }
void K3DInstance::DeleteMaterial(K3DMaterial*) {}
K3DVertex* K3DInstance::CopyVertex(const K3DVertex*) { return nullptr; }
K3DVertex* K3DInstance::NewVertex() { return nullptr; }
void K3DInstance::DeleteVertex(K3DVertex*) {}
K3DTriangle* K3DInstance::CopyTriangle(const K3DTriangle*) { return nullptr; }
K3DTriangle* K3DInstance::NewTriangle() { return nullptr; }
void K3DInstance::DeleteTriangle(K3DTriangle*) {}
K3DLight* K3DInstance::CopyLight(const K3DLight*) { return nullptr; }
K3DLight* K3DInstance::NewLight() { return nullptr; }
void K3DInstance::DeleteLight(K3DLight*) {}
K3DCamera* K3DInstance::CopyCamera(const K3DCamera*) { return nullptr; }
K3DCamera* K3DInstance::NewCamera() { return nullptr; }
void K3DInstance::DeleteCamera(K3DCamera*) {}
K3DObject* K3DInstance::CopyObject(const K3DObject*) { return nullptr; }
// The capacities are ignored, so even a valid request gets null.
K3DObject* K3DInstance::NewObject(int32_t, int32_t, int32_t, int32_t) { return nullptr; }
void K3DInstance::DeleteObject(K3DObject*) {}
K3DScene* K3DInstance::CopyScene(const K3DScene*) { return nullptr; }
K3DScene* K3DInstance::NewScene(int32_t, int32_t) { return nullptr; }
void K3DInstance::DeleteScene(K3DScene*) {}
