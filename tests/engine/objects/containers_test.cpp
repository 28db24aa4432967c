// K3DObject and K3DScene: pools, active counts, slot lists, and copies that share storage.
#include <gtest/gtest.h>

#include "engine/k3d.h"

namespace {

TEST(Object, NewObjectHasDisabledPoolsAndFullActiveCounts) {
  K3DInstance instance;
  // The capacities come in the order children, lights, triangles, vertices. The active counts
  // start at the full capacity, so it is the disabled entries that hold a new object back.
  K3DObject* object = instance.NewObject(0, 1, 5000, 3000);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetVertexCapacity(), 3000);
  EXPECT_EQ(object->GetTriangleCapacity(), 5000);
  EXPECT_EQ(object->GetLightCapacity(), 1);
  EXPECT_EQ(object->GetChildCapacity(), 0);
  EXPECT_EQ(object->activeVertices, 3000);
  EXPECT_EQ(object->activeTriangles, 5000);
  EXPECT_EQ(object->activeLights, 1);
  EXPECT_EQ(object->activeChildren, 0);
  EXPECT_EQ(object->children, nullptr);
  EXPECT_EQ(object->IsEnabled(), 0);
  EXPECT_EQ(object->GetLight(0)->IsEnabled(), 0);
  // ASSERT stops at the first wrong entry, where EXPECT could report thousands.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(object->GetVertex(i)->IsEnabled(), 0);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(object->GetTriangle(i)->IsEnabled(), 0);
  EXPECT_EQ(object->GetVertex(2999), object->GetVertex(0) + 2999);  // one contiguous pool
  EXPECT_EQ(object->scale[0] + object->scale[1] + object->scale[2], 3.0f);
  instance.DeleteObject(object);
}

// A negative capacity becomes 0 with a null pool and an active count of 0, and the other pools are
// still made. Child slots start out null.
TEST(Object, ACapacityThatCannotBeAllocatedLeavesAnEmptyPool) {
  K3DObject object(2, -1, 4, -5);
  EXPECT_EQ(object.GetVertexCapacity(), 0);
  EXPECT_EQ(object.vertexPool, nullptr);
  EXPECT_EQ(object.activeVertices, 0);
  EXPECT_EQ(object.GetLightCapacity(), 0);
  EXPECT_EQ(object.GetTriangleCapacity(), 4);
  EXPECT_EQ(object.GetChildCapacity(), 2);
  EXPECT_EQ(object.GetChild(0), nullptr);
  EXPECT_EQ(object.GetChild(1), nullptr);
}

// A request below 0 or above the capacity means the whole pool, and the setter returns the count
// it settled on. For the 3 lights, -1 and 4 both give 3, while 0 is a valid request that selects
// nothing.
TEST(Object, OutOfRangeActiveCountsSelectTheWholePool) {
  K3DObject object(6, 3, 5000, 10);
  using Setter = int32_t (K3DObject::*)(int32_t);
  // Member function pointers let one loop test all four setters. The active pointer refers to the
  // live field, so each check sees the value the setter has just stored.
  struct Pool {
    Setter set;
    int32_t capacity;
    const int32_t* active;
  } pools[] = {{&K3DObject::SetActiveVertexCount, 10, &object.activeVertices},
               {&K3DObject::SetActiveTriangleCount, 5000, &object.activeTriangles},
               {&K3DObject::SetActiveLightCount, 3, &object.activeLights},
               {&K3DObject::SetActiveChildCount, 6, &object.activeChildren}};
  for (const Pool& pool : pools) {
    const int32_t requests[][2] = {{-1, pool.capacity},
                                   {pool.capacity + 1, pool.capacity},
                                   {0, 0},
                                   {2, 2},
                                   {pool.capacity, pool.capacity}};
    for (const auto& request : requests) {
      EXPECT_EQ((object.*pool.set)(request[0]), request[1]) << request[0];
      EXPECT_EQ(*pool.active, request[1]) << request[0];
    }
  }
}

// Removing a child nulls its slot but does not lower childCount. With two slots, a and b use them
// up, so after a is removed c finds no room and is dropped, and b keeps index 1. Code that walks
// the children must expect null entries.
TEST(Object, ChildSlotsAreFilledOnceAndNeverReused) {
  K3DObject parent(2, 0, 0, 0), a(0, 0, 0, 0), b(0, 0, 0, 0), c(0, 0, 0, 0);
  parent.AddChild(&a);
  parent.AddChild(&b);
  parent.RemoveChild(&a);
  parent.AddChild(&c);
  EXPECT_EQ(parent.GetChild(0), nullptr);
  EXPECT_EQ(parent.GetChild(1), &b);
  EXPECT_EQ(parent.childCount, 2);

  // Removal clears every slot that holds the object.
  K3DObject twice(3, 0, 0, 0);
  // Adding does not look for duplicates: the same object takes slots 0 and 2, and one removal has
  // to clear both.
  twice.AddChild(&a);
  twice.AddChild(&b);
  twice.AddChild(&a);
  twice.RemoveChild(&a);
  EXPECT_EQ(twice.GetChild(0), nullptr);
  EXPECT_EQ(twice.GetChild(1), &b);
  EXPECT_EQ(twice.GetChild(2), nullptr);
}

TEST(Scene, ObjectSlotsBehaveLikeChildSlots) {
  K3DInstance instance;
  K3DScene* scene = instance.NewScene(1, 2);
  // These objects live on the stack and outlive the scene, which only points to them; DeleteScene
  // must not release them.
  K3DObject a(0, 0, 0, 0), b(0, 0, 0, 0), c(0, 0, 0, 0);
  EXPECT_EQ(scene->GetObject(0), nullptr);
  // No camera is active until one is set, even though the scene already has one.
  EXPECT_EQ(scene->GetActiveCamera(), nullptr);
  scene->AddObject(&a);
  scene->AddObject(&b);
  scene->RemoveObject(&a);
  scene->AddObject(&c);
  EXPECT_EQ(scene->GetObject(0), nullptr);
  EXPECT_EQ(scene->GetObject(1), &b);
  EXPECT_EQ(scene->objectCount, 2);

  K3DCamera* camera = scene->GetCamera(0);
  EXPECT_EQ(camera->GetFarPlane(), 1000.0f);
  scene->SetActiveCamera(camera);
  EXPECT_EQ(scene->GetActiveCamera(), camera);
  instance.DeleteScene(scene);

  // A negative camera count is treated as 0, and a count of 0 leaves a null array.
  K3DScene empty(-2, 0);
  EXPECT_EQ(empty.cameraCount, 0);
  EXPECT_EQ(empty.cameras, nullptr);
  EXPECT_EQ(empty.objects, nullptr);
}

// A copy takes over the source's pool and slot pointers but has its own values for the transform,
// the scale, the enabled flag and the active counts.
TEST(Copies, AnObjectCopySeesTheSourcePoolsAndHasItsOwnTransform) {
  K3DInstance instance;
  K3DObject* source = instance.NewObject(2, 1, 4, 3);
  K3DObject child(0, 0, 0, 0);
  source->AddChild(&child);
  source->SetPosition({1, 2, 3});
  source->SetActiveTriangleCount(2);
  source->Rescale(2, 1, 0, 0);

  K3DObject* copy = instance.CopyObject(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetVertex(1), source->GetVertex(1));
  EXPECT_EQ(copy->GetTriangle(3), source->GetTriangle(3));
  EXPECT_EQ(copy->GetLight(0), source->GetLight(0));
  EXPECT_EQ(copy->GetChild(0), &child);
  EXPECT_EQ(copy->activeTriangles, 2);
  EXPECT_EQ(copy->scale[0], 2.0f);
  EXPECT_EQ(copy->GetPosition().z, 3.0f);

  copy->Enable();
  copy->SetPosition({9, 9, 9});
  // A write to a vertex through the copy lands in the shared pool, so the source shows x = 5,
  // while the copy's own position and enabled flag leave the source as it was.
  copy->GetVertex(0)->SetPosition({5, 0, 0});
  EXPECT_EQ(source->IsEnabled(), 0);
  EXPECT_EQ(source->GetPosition().x, 1.0f);
  EXPECT_EQ(source->GetVertex(0)->GetPosition().x, 5.0f);

  // The copy releases nothing; the source releases its pools once.
  instance.DeleteObject(copy);
  // The pool must still be readable once the copy is gone. The source goes last, because its
  // deletion frees the storage that the copy points into.
  EXPECT_EQ(source->GetVertex(0)->GetPosition().x, 5.0f);
  instance.DeleteObject(source);
}

TEST(Copies, ASceneCopySeesTheSourceCamerasAndSlots) {
  K3DInstance instance;
  K3DScene* source = instance.NewScene(2, 1);
  K3DObject object(0, 0, 0, 0);
  source->AddObject(&object);
  source->SetActiveCamera(source->GetCamera(1));

  K3DScene* copy = instance.CopyScene(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetCamera(1), source->GetCamera(1));
  // The active camera is a pointer into the shared camera array, so both scenes name the same
  // camera, not two equal ones.
  EXPECT_EQ(copy->GetActiveCamera(), source->GetCamera(1));
  EXPECT_EQ(copy->GetObject(0), &object);
  copy->RemoveObject(&object);
  EXPECT_EQ(source->GetObject(0), nullptr);  // the slots are shared

  // As with objects, the copy is deleted first, while the cameras and slots it points to still
  // exist.
  instance.DeleteScene(copy);
  instance.DeleteScene(source);
}

}  // namespace
