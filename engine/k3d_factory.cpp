// The engine instance's factory operations: New, Copy and Delete for each scene class. New
// and Copy return null when the allocation fails (or there is no source to copy); Delete
// releases what the object owns (see the destructors) and ignores null.
#include <new>

#include "engine/k3d.h"

template <typename T>
static T* CopyOf(const T* source) {
  return source ? new (std::nothrow) T(*source) : nullptr;
}

K3DTexture* K3DInstance::CopyTexture(const K3DTexture* source) { return CopyOf(source); }
K3DTexture* K3DInstance::NewTexture() { return new (std::nothrow) K3DTexture(); }
void K3DInstance::DeleteTexture(K3DTexture* texture) { delete texture; }  // pixels not freed

K3DMaterial* K3DInstance::CopyMaterial(const K3DMaterial* source) { return CopyOf(source); }
K3DMaterial* K3DInstance::NewMaterial() { return new (std::nothrow) K3DMaterial(); }
void K3DInstance::DeleteMaterial(K3DMaterial* material) { delete material; }

K3DVertex* K3DInstance::CopyVertex(const K3DVertex* source) { return CopyOf(source); }
K3DVertex* K3DInstance::NewVertex() { return new (std::nothrow) K3DVertex(); }
void K3DInstance::DeleteVertex(K3DVertex* vertex) { delete vertex; }

K3DTriangle* K3DInstance::CopyTriangle(const K3DTriangle* source) { return CopyOf(source); }
K3DTriangle* K3DInstance::NewTriangle() { return new (std::nothrow) K3DTriangle(); }
void K3DInstance::DeleteTriangle(K3DTriangle* triangle) { delete triangle; }

K3DLight* K3DInstance::CopyLight(const K3DLight* source) { return CopyOf(source); }
K3DLight* K3DInstance::NewLight() { return new (std::nothrow) K3DLight(); }
void K3DInstance::DeleteLight(K3DLight* light) { delete light; }

K3DCamera* K3DInstance::CopyCamera(const K3DCamera* source) { return CopyOf(source); }
K3DCamera* K3DInstance::NewCamera() { return new (std::nothrow) K3DCamera(); }
void K3DInstance::DeleteCamera(K3DCamera* camera) { delete camera; }

// The copy shares the source's pools and child slots and must not outlive it.
K3DObject* K3DInstance::CopyObject(const K3DObject* source) { return CopyOf(source); }

K3DObject* K3DInstance::NewObject(int32_t childCapacity, int32_t lightCapacity,
                                  int32_t triangleCapacity, int32_t vertexCapacity) {
  return new (std::nothrow) K3DObject(childCapacity, lightCapacity, triangleCapacity,
                                      vertexCapacity);
}

void K3DInstance::DeleteObject(K3DObject* object) { delete object; }  // children not deleted

// The copy shares the source's cameras and object slots and must not outlive it.
K3DScene* K3DInstance::CopyScene(const K3DScene* source) { return CopyOf(source); }

K3DScene* K3DInstance::NewScene(int32_t cameraCount, int32_t objectCapacity) {
  return new (std::nothrow) K3DScene(cameraCount, objectCapacity);
}

void K3DInstance::DeleteScene(K3DScene* scene) { delete scene; }  // objects not deleted
