// The leaf classes of the scene graph: texture, material, vertex, triangle, light, camera.
// Plain data holders whose setters copy, clamp or normalise as the interface documents.
#include <cmath>

#include "engine/k3d.h"
#include "engine/k3d_normalise.h"

// Stores what the application sets on the leaf classes, for the renderer to read straight from
// their fields while it draws. Nothing here calls OpenGL: a changed image only raises the dirty
// flag, and the upload waits until a draw selects the texture. Images, materials and textures are
// held as plain pointers that nothing here frees, so they must stay valid while a draw can reach
// them. Enable and Disable change only bit 0 of flags and leave the other bits as they were.
static bool IsValidCorner(int32_t corner) { return corner >= 0 && corner <= 2; }

// A NaN fails every comparison, so "not at least low" also catches it and gives low.
static float ClampWithNanLow(float value, float low, float high) {
  if (!(value >= low)) return low;
  if (value > high) return high;
  return value;
}

// ---------------------------------------------------------------------------------------------
// K3DTexture

int32_t K3DTexture::SetImage(const K3DPoint& size, uint8_t* image, int32_t mipmap) {
  width = size.x;
  height = size.y;
  // Only the pointer is kept. The upload reads width * height * 4 bytes from it, so the buffer
  // must still exist then; null is accepted and builds no mipmaps.
  pixels = image;
  mipmapped = mipmap;
  // A texture never uploaded will be uploaded at first use anyway.
  if (glName != -1) dirty = 1;
  return 1;
}

// Needed after editing the pixels in place, since the renderer cannot see a change behind an
// unchanged pointer. The next upload reuses the texture's GL name.
void K3DTexture::Invalidate() { dirty = 1; }
K3DPoint K3DTexture::GetSize() { return {width, height}; }
uint8_t* K3DTexture::GetImage() { return pixels; }

// ---------------------------------------------------------------------------------------------
// K3DMaterial

void K3DMaterial::SetAmbient(const K3DColour& colour) { ambient = colour; }
void K3DMaterial::SetDiffuse(const K3DColour& colour) { diffuse = colour; }
void K3DMaterial::SetSpecular(const K3DColour& colour) { specular = colour; }
void K3DMaterial::SetEmission(const K3DColour& colour) { emission = colour; }

void K3DMaterial::SetShininess(float value) {
  // The low 8 bits of the truncated product, taken through fmod so that products beyond the
  // int32 range (whose low bits are all 0) and NaN do not make the conversion undefined.
  const double truncated = std::trunc(static_cast<double>(value * 128.0f));
  if (std::isnan(truncated)) {
    shininess = 0;
    return;
  }
  // 0.5 gives 64 and 1.0 gives 128, which the renderer halves to 32 and 64 for OpenGL. 2.0 gives
  // 256, which wraps to 0, and -0.5 gives -64, which the mask turns into 192.
  shininess = static_cast<uint8_t>(static_cast<int32_t>(std::fmod(truncated, 256.0)) & 0xFF);
}

K3DColour K3DMaterial::GetAmbient() { return ambient; }
K3DColour K3DMaterial::GetDiffuse() { return diffuse; }
K3DColour K3DMaterial::GetSpecular() { return specular; }
K3DColour K3DMaterial::GetEmission() { return emission; }

// ---------------------------------------------------------------------------------------------
// K3DVertex

void K3DVertex::Enable() { flags |= 1; }
void K3DVertex::Disable() { flags &= ~1; }
int32_t K3DVertex::IsEnabled() { return flags & 1; }
K3DVector K3DVertex::GetNormal() { return normal; }

// ---------------------------------------------------------------------------------------------
// K3DTriangle

void K3DTriangle::Enable() { flags |= 1; }
void K3DTriangle::Disable() { flags &= ~1; }

// Null still sets hasMaterial, but the renderer then draws with its default material, just as if
// none had been set.
void K3DTriangle::SetMaterial(K3DMaterial* value) {
  hasMaterial = 1;
  material = value;
}

void K3DTriangle::SetTexture(K3DTexture* value) {
  hasTexture = 1;
  texture = value;
}

// Coordinates are in texels: the renderer divides them by the texture's size, so x = 32 on a
// 64-wide texture becomes 0.5. A corner outside 0 to 2 is ignored.
void K3DTriangle::SetTexCoord(int32_t corner, const K3DPoint& uv) {
  if (IsValidCorner(corner)) texCoords[corner] = uv;
}

K3DMaterial* K3DTriangle::GetMaterial() { return material; }

K3DColour K3DTriangle::GetColour(int32_t corner) {
  return IsValidCorner(corner) ? colours[corner] : K3DColour{0, 0, 0, 0};
}

K3DTexture* K3DTriangle::GetTexture() { return texture; }

K3DPoint K3DTriangle::GetTexCoord(int32_t corner) {
  return IsValidCorner(corner) ? texCoords[corner] : K3DPoint{0, 0};
}

// ---------------------------------------------------------------------------------------------
// K3DLight

void K3DLight::Enable() { flags |= 1; }
void K3DLight::Disable() { flags &= ~1; }
int32_t K3DLight::IsEnabled() { return flags & 1; }
// Stored unchecked. The renderer treats 0 as directional and 2 as a spotlight; other values shine
// from the position in all directions.
void K3DLight::SetType(int32_t value) { type = value; }
void K3DLight::SetPosition(const K3DVector& value) { position = value; }
// Kept at the length given, unlike the camera's direction, which is normalised.
void K3DLight::SetDirection(const K3DVector& value) { direction = value; }
// OpenGL accepts a spot cutoff of 0 to 90 or exactly 180; the renderer sends the 180 itself for
// lights that are not spotlights.
void K3DLight::SetSpotCutoff(float degrees) { spotCutoff = ClampWithNanLow(degrees, 0.0f, 90.0f); }
void K3DLight::SetAmbient(const K3DColour& colour) { ambient = colour; }
void K3DLight::SetDiffuse(const K3DColour& colour) { diffuse = colour; }
void K3DLight::SetSpecular(const K3DColour& colour) { specular = colour; }
K3DVector K3DLight::GetPosition() { return position; }

// ---------------------------------------------------------------------------------------------
// K3DCamera

void K3DCamera::Enable() { flags |= 1; }
void K3DCamera::Disable() { flags &= ~1; }
void K3DCamera::SetPosition(const K3DVector& value) { position = value; }

// A zero vector has no direction: the previous one is kept.
void K3DCamera::SetDirection(const K3DVector& value) { NormaliseInto(value, &direction); }
// Not made perpendicular to the direction. The view matrix takes its side axis from direction x
// up, so the two must not be parallel.
void K3DCamera::SetUp(const K3DVector& value) { NormaliseInto(value, &up); }

void K3DCamera::SetFieldOfView(float horizontal, float vertical) {
  horizontalFov = ClampWithNanLow(horizontal, 5.0f, 175.0f);
  verticalFov = ClampWithNanLow(vertical, 5.0f, 175.0f);
}

void K3DCamera::SetClipPlanes(float nearValue, float farValue) {
  nearValue = ClampWithNanLow(nearValue, 0.000001f, 1000000.0f);
  farValue = ClampWithNanLow(farValue, 0.000001f, 1000000.0f);
  // Both planes change or neither does, which keeps near below far as glFrustum requires. The test
  // follows the clamping, so 2000000 and 3000000 both become 1000000 and are rejected.
  if (!(nearValue < farValue)) return;
  nearPlane = nearValue;
  farPlane = farValue;
}

// Stored as given; the renderer uses the whole window unless both sides exceed 1.
void K3DCamera::SetViewport(const K3DPoint& size) {
  viewportWidth = size.x;
  viewportHeight = size.y;
}

void K3DCamera::SetFog(int32_t enabled, float end, const K3DColour& colour) {
  fogEnabled = enabled;
  fogEnd = end;
  fogColour = colour;
}

K3DVector K3DCamera::GetPosition() { return position; }
K3DVector K3DCamera::GetDirection() { return direction; }
K3DVector K3DCamera::GetUp() { return up; }
float K3DCamera::GetHorizontalFieldOfView() { return horizontalFov; }
float K3DCamera::GetVerticalFieldOfView() { return verticalFov; }
float K3DCamera::GetNearPlane() { return nearPlane; }
float K3DCamera::GetFarPlane() { return farPlane; }
