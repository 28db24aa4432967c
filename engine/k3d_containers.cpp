// The two container classes of the scene graph: K3DObject with its vertex, triangle and light
// pools and its child slots, and K3DScene with its cameras and object slots. Only an object
// made by a constructor owns that storage; a copy refers to its source's (see k3d.h).
#include <new>

#include "engine/k3d.h"
#include "engine/k3d_normalise.h"

// Allocates count default-constructed elements; a count that cannot be allocated (none,
// negative or too large) leaves the pool empty with capacity 0, which callers detect.
template <typename T>
static T* AllocatePool(int32_t* capacity) {
  T* pool = *capacity > 0 ? new (std::nothrow) T[*capacity]() : nullptr;
  if (!pool) *capacity = 0;
  return pool;
}

// Out-of-range requests select the whole pool rather than none of it.
static int32_t ClampActiveCount(int32_t count, int32_t capacity) {
  return (count < 0 || count > capacity) ? capacity : count;
}

// ---------------------------------------------------------------------------------------------
// K3DObject

K3DObject::K3DObject(int32_t childSlots, int32_t lights, int32_t triangles, int32_t vertices)
    : vertexCapacity(vertices),
      triangleCapacity(triangles),
      lightCapacity(lights),
      childCapacity(childSlots) {
  vertexPool = AllocatePool<K3DVertex>(&vertexCapacity);
  trianglePool = AllocatePool<K3DTriangle>(&triangleCapacity);
  lightPool = AllocatePool<K3DLight>(&lightCapacity);
  children = AllocatePool<K3DObject*>(&childCapacity);  // value-initialised: all null
  activeVertices = vertexCapacity;
  activeTriangles = triangleCapacity;
  activeLights = lightCapacity;
  activeChildren = childCapacity;
}

K3DObject::K3DObject(const K3DObject& source)
    : flags(source.flags),
      position(source.position),
      direction(source.direction),
      up(source.up),
      vertexCapacity(source.vertexCapacity),
      activeVertices(source.activeVertices),
      vertexPool(source.vertexPool),
      triangleCapacity(source.triangleCapacity),
      activeTriangles(source.activeTriangles),
      trianglePool(source.trianglePool),
      lightCapacity(source.lightCapacity),
      activeLights(source.activeLights),
      lightPool(source.lightPool),
      childCapacity(source.childCapacity),
      activeChildren(source.activeChildren),
      childCount(source.childCount),
      children(source.children),
      scale{source.scale[0], source.scale[1], source.scale[2]},
      ownsStorage(false) {}

K3DObject::~K3DObject() {
  if (!ownsStorage) return;
  if (vertexCapacity) delete[] vertexPool;
  if (triangleCapacity) delete[] trianglePool;
  if (lightCapacity) delete[] lightPool;
  if (childCapacity) delete[] children;
}

void K3DObject::Enable() { flags |= 1; }
void K3DObject::Disable() { flags &= ~1; }
int32_t K3DObject::IsEnabled() { return flags & 1; }
void K3DObject::SetPosition(const K3DVector& value) { position = value; }

// A zero vector has no direction: the previous one is kept.
void K3DObject::SetDirection(const K3DVector& value) { NormaliseInto(value, &direction); }
void K3DObject::SetUp(const K3DVector& value) { NormaliseInto(value, &up); }

K3DVector K3DObject::GetPosition() { return position; }
K3DVector K3DObject::GetDirection() { return direction; }
K3DVector K3DObject::GetUp() { return up; }

// Appends at the fill count and never reuses a slot that RemoveChild emptied.
void K3DObject::AddChild(K3DObject* child) {
  if (childCount < childCapacity) children[childCount++] = child;
}

void K3DObject::RemoveChild(K3DObject* child) {
  for (int32_t slot = 0; slot < childCapacity; ++slot) {
    if (children[slot] == child) children[slot] = nullptr;
  }
}

K3DVertex* K3DObject::GetVertex(int32_t index) { return &vertexPool[index]; }
K3DTriangle* K3DObject::GetTriangle(int32_t index) { return &trianglePool[index]; }
K3DLight* K3DObject::GetLight(int32_t index) { return &lightPool[index]; }
K3DObject* K3DObject::GetChild(int32_t index) { return children[index]; }

int32_t K3DObject::SetActiveVertexCount(int32_t count) {
  return activeVertices = ClampActiveCount(count, vertexCapacity);
}

int32_t K3DObject::SetActiveTriangleCount(int32_t count) {
  return activeTriangles = ClampActiveCount(count, triangleCapacity);
}

int32_t K3DObject::SetActiveLightCount(int32_t count) {
  return activeLights = ClampActiveCount(count, lightCapacity);
}

int32_t K3DObject::SetActiveChildCount(int32_t count) {
  return activeChildren = ClampActiveCount(count, childCapacity);
}

int32_t K3DObject::GetVertexCapacity() { return vertexCapacity; }
int32_t K3DObject::GetTriangleCapacity() { return triangleCapacity; }
int32_t K3DObject::GetLightCapacity() { return lightCapacity; }
int32_t K3DObject::GetChildCapacity() { return childCapacity; }

// ---------------------------------------------------------------------------------------------
// K3DScene

K3DScene::K3DScene(int32_t cameraSlots, int32_t objectSlots)
    : cameraCount(cameraSlots), objectCapacity(objectSlots) {
  cameras = AllocatePool<K3DCamera>(&cameraCount);
  objects = AllocatePool<K3DObject*>(&objectCapacity);  // value-initialised: all null
}

K3DScene::K3DScene(const K3DScene& source)
    : cameraCount(source.cameraCount),
      cameras(source.cameras),
      objectCapacity(source.objectCapacity),
      objectCount(source.objectCount),
      objects(source.objects),
      activeCamera(source.activeCamera),
      ownsStorage(false) {}

K3DScene::~K3DScene() {
  if (!ownsStorage) return;
  if (cameraCount) delete[] cameras;
  if (objectCapacity) delete[] objects;
}

void K3DScene::SetActiveCamera(K3DCamera* camera) { activeCamera = camera; }
K3DCamera* K3DScene::GetActiveCamera() { return activeCamera; }

void K3DScene::AddObject(K3DObject* object) {
  if (objectCount < objectCapacity) objects[objectCount++] = object;
}

void K3DScene::RemoveObject(K3DObject* object) {
  for (int32_t slot = 0; slot < objectCapacity; ++slot) {
    if (objects[slot] == object) objects[slot] = nullptr;
  }
}

K3DCamera* K3DScene::GetCamera(int32_t index) { return &cameras[index]; }
K3DObject* K3DScene::GetObject(int32_t index) { return objects[index]; }
