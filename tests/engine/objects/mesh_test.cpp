// Mesh operations: smooth normals from triangles, per-axis rescaling.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>

#include "engine/k3d.h"

namespace {

void ExpectVector(K3DVector actual, K3DVector expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6f);
  EXPECT_NEAR(actual.y, expected.y, 1e-6f);
  EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

bool IsFinite(K3DVector v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An object whose first vertices sit at the given positions, all enabled, and whose first
// triangles join the given vertex indices, all enabled.
struct Mesh {
  K3DObject object;
  Mesh(std::initializer_list<K3DVector> positions, std::initializer_list<std::array<int, 3>> faces)
      : object(0, 0, static_cast<int32_t>(faces.size()), static_cast<int32_t>(positions.size())) {
    int i = 0;
    for (const K3DVector& p : positions) {
      object.GetVertex(i)->Enable();
      object.GetVertex(i++)->SetPosition(p);
    }
    i = 0;
    for (const auto& face : faces) {
      K3DTriangle* triangle = object.GetTriangle(i++);
      triangle->Enable();
      for (int corner = 0; corner < 3; ++corner) {
        triangle->SetVertex(corner, object.GetVertex(face[corner]));
      }
    }
  }
  K3DVector Normal(int i) { return object.GetVertex(i)->GetNormal(); }
};

TEST(ComputeNormals, TwoCoplanarTrianglesGiveEveryVertexTheFaceNormal) {
  Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
  mesh.object.ComputeNormals();
  for (int i = 0; i < 4; ++i) ExpectVector(mesh.Normal(i), {0, 0, 1});
}

TEST(ComputeNormals, AFoldedQuadAveragesOnlyAlongTheFold) {
  // Triangle a lies in z = 0 (normal +z), triangle b rises to z = 1 along the shared edge
  // from vertex 1 to vertex 2.
  Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2}, {1, 3, 2}});
  mesh.object.ComputeNormals();
  const K3DVector na = {0, 0, 1};
  const K3DVector nb = Cross(K3DVector{0, 1, 1}, K3DVector{-1, 1, 0}) / std::sqrt(3.0f);
  const K3DVector sum = na + nb;
  const K3DVector shared = sum / Length(sum);
  ExpectVector(mesh.Normal(0), na);
  ExpectVector(mesh.Normal(3), nb);
  ExpectVector(mesh.Normal(1), shared);
  ExpectVector(mesh.Normal(2), shared);
}

TEST(ComputeNormals, DisabledTrianglesGiveNothingAndDisabledVerticesStayUnnormalised) {
  Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
  mesh.object.GetTriangle(1)->Disable();
  K3DVertex* disabled = mesh.object.GetVertex(2);
  disabled->Disable();
  disabled->SetNormal({0, 3, 0});
  mesh.object.GetVertex(3)->SetNormal({7, 7, 7});
  mesh.object.ComputeNormals();
  ExpectVector(mesh.Normal(0), {0, 0, 1});
  ExpectVector(mesh.Normal(2), {0, 3, 1});  // old normal plus one unit contribution
  ExpectVector(mesh.Normal(3), {0, 0, 0});  // untouched by any face: reset, no NaN
}

TEST(ComputeNormals, DegenerateAndIncompleteTrianglesAreSkipped) {
  Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}},
            {{0, 1, 2}, {0, 1, 3}, {2, 1, 0}});  // triangle 1 is a line
  mesh.object.GetTriangle(2)->SetVertex(1, nullptr);
  mesh.object.ComputeNormals();
  ExpectVector(mesh.Normal(0), {0, 0, 1});
  ExpectVector(mesh.Normal(2), {0, 0, 1});
  ExpectVector(mesh.Normal(3), {0, 0, 0});
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(IsFinite(mesh.Normal(i))) << i;
}

TEST(ComputeNormals, OnlyTheActiveRangesAreVisited) {
  Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
  mesh.object.SetActiveTriangleCount(1);
  mesh.object.SetActiveVertexCount(2);
  mesh.object.GetVertex(3)->SetNormal({5, 0, 0});
  mesh.object.ComputeNormals();
  ExpectVector(mesh.Normal(0), {0, 0, 1});
  ExpectVector(mesh.Normal(2), {0, 0, 1});  // collected, left unnormalised: it was 0 + n
  ExpectVector(mesh.Normal(3), {5, 0, 0});  // neither reset nor reached
}

TEST(Rescale, OneAxisScalesPositionsAndRenormalisesNormals) {
  K3DObject object(0, 0, 0, 2);
  object.GetVertex(0)->SetPosition({1, 2, 3});
  object.GetVertex(0)->SetNormal({1, 1, 0});
  object.GetVertex(1)->SetPosition({-4, 5, 6});  // disabled: still rescaled
  object.GetVertex(1)->SetNormal({0, 0, 2});
  object.Rescale(2, 1, 0, 0);
  ExpectVector(object.GetVertex(0)->GetPosition(), {2, 2, 3});
  ExpectVector(object.GetVertex(1)->GetPosition(), {-8, 5, 6});
  ExpectVector(object.GetVertex(0)->GetNormal(), K3DVector{2, 1, 0} / std::sqrt(5.0f));
  ExpectVector(object.GetVertex(1)->GetNormal(), {0, 0, 1});
  EXPECT_EQ(object.scale[0], 2.0f);
  EXPECT_EQ(object.scale[1], 1.0f);
  EXPECT_EQ(object.scale[2], 1.0f);
}

TEST(Rescale, CallsComposeAndResetScaleForgetsWithoutMovingVertices) {
  K3DObject object(0, 0, 0, 1);
  K3DVertex* vertex = object.GetVertex(0);
  vertex->SetPosition({1, 1, 1});
  object.Rescale(2, 1, 1, 1);
  object.Rescale(3, 1, 1, 1);
  ExpectVector(vertex->GetPosition(), {3, 3, 3});

  object.ResetScale();
  ExpectVector(vertex->GetPosition(), {3, 3, 3});
  EXPECT_EQ(object.scale[0] + object.scale[1] + object.scale[2], 3.0f);
  object.Rescale(2, 1, 1, 1);  // the current size counts as 1 now
  ExpectVector(vertex->GetPosition(), {6, 6, 6});
}

TEST(Rescale, ZeroNormalsAndACollapsedAxisNeverGiveNaN) {
  K3DObject object(0, 0, 0, 1);
  K3DVertex* vertex = object.GetVertex(0);
  vertex->SetPosition({1, 2, 3});
  vertex->SetNormal({1, 0, 0});
  object.Rescale(0, 1, 0, 0);  // the normal's only component is flattened away
  ExpectVector(vertex->GetPosition(), {0, 2, 3});
  ExpectVector(vertex->GetNormal(), {0, 0, 0});

  object.Rescale(4, 1, 1, 0);  // from scale 0 the x axis cannot be restored
  ExpectVector(vertex->GetPosition(), {0, 8, 3});
  ExpectVector(vertex->GetNormal(), {0, 0, 0});
  EXPECT_EQ(object.scale[0], 4.0f);
  EXPECT_EQ(object.scale[1], 4.0f);
}

}  // namespace
