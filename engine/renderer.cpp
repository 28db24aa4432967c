// The OpenGL scene renderer: OpenGL 1.1 immediate mode, with caches in the instance so that
// state changes and batch breaks happen only where consecutive triangles differ.
//
// A frame has two passes over the object tree, both applying each object's rigid transform
// nested through its child slots: the light pass places every enabled light, then the draw pass
// sends every enabled triangle. Triangles of one object that share texture and colour-tracking
// state go into one GL_TRIANGLES batch; a material change does not break it, since glMaterial is
// allowed between glBegin and glEnd.
//
// Sections: State, Transforms, Lights, Textures, Triangles, Frame.
#include "engine/renderer.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "platform/gl_context.h"

// ---------------------------------------------------------------------------------------------
// State

void SetInitialGlState() {
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glPolygonMode(GL_FRONT, GL_FILL);
  glShadeModel(GL_SMOOTH);
  glFrontFace(GL_CCW);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);  // stays on, so triangle and material alpha always count
  glEnable(GL_CULL_FACE);  // back faces, the default
  glEnable(GL_DEPTH_TEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_FOG_HINT, GL_DONT_CARE);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glEnable(GL_LIGHTING);
}

namespace {

constexpr float kByteToUnit = 0.003921569f;     // 1 / 255
constexpr float kDegreesToRadians = 0.017453292f;

struct Rgba {
  float channel[4];
};

Rgba ToGl(const K3DColour& colour) {
  return {{colour.red * kByteToUnit, colour.green * kByteToUnit, colour.blue * kByteToUnit,
           colour.alpha * kByteToUnit}};
}

K3DVector Normalised(const K3DVector& v) { return v / Length(v); }

void CloseBatch(K3DInstance& instance) {
  if (!instance.batchOpen) return;
  glEnd();
  instance.batchOpen = 0;
}

void OpenBatch(K3DInstance& instance) {
  if (instance.batchOpen) return;
  glBegin(GL_TRIANGLES);
  instance.batchOpen = 1;
  K3DProfiling.batches++;
}

// ---------------------------------------------------------------------------------------------
// Transforms

// Local x, y, z go to S, U', -D and the origin to P, with S = normalise(D x U), U' = S x D.
void MultiplyObjectTransform(const K3DObject& object) {
  K3DVector side = Normalised(Cross(object.direction, object.up));
  K3DVector up = Cross(side, object.direction);
  const K3DVector& d = object.direction;
  const K3DVector& p = object.position;
  const GLfloat columns[16] = {side.x, side.y, side.z, 0, up.x,  up.y,  up.z,  0,
                               -d.x,   -d.y,   -d.z,   0, p.x,   p.y,   p.z,   1};
  glMultMatrixf(columns);
}

// The look-at matrix with eye E, centre E + D and up U.
void MultiplyViewTransform(const K3DCamera& camera) {
  K3DVector side = Normalised(Cross(camera.direction, camera.up));
  K3DVector up = Cross(side, camera.direction);
  const K3DVector& d = camera.direction;
  const K3DVector& e = camera.position;
  const GLfloat columns[16] = {side.x,        up.x,        -d.x,       0,
                               side.y,        up.y,        -d.y,       0,
                               side.z,        up.z,        -d.z,       0,
                               -Dot(side, e), -Dot(up, e), Dot(d, e),  1};
  glMultMatrixf(columns);
}

void SetFogAndClearColour(const K3DCamera& camera) {
  if (camera.fogEnabled) {
    Rgba colour = ToGl(camera.fogColour);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, camera.fogEnd);
    glFogfv(GL_FOG_COLOR, colour.channel);
    glEnable(GL_FOG);
    glClearColor(colour.channel[0], colour.channel[1], colour.channel[2], colour.channel[3]);
  } else {
    glDisable(GL_FOG);
    glClearColor(0, 0, 0, 0);
  }
}

// A viewport of the camera's even-rounded size, at most the window's, centred; or the window.
void SetViewport(const K3DInstance& instance, const K3DCamera& camera) {
  if (camera.viewportWidth > 1 && camera.viewportHeight > 1) {
    int32_t w = camera.viewportWidth & ~1;
    int32_t h = camera.viewportHeight & ~1;
    if (w > instance.width) w = instance.width;
    if (h > instance.height) h = instance.height;
    glViewport((instance.width - w) >> 1, (instance.height - h) >> 1, w, h);
  } else {
    glViewport(0, 0, instance.width, instance.height);
  }
}

// The frustum's side planes lie horizontalFov and verticalFov away from the viewing axis.
void SetProjection(const K3DCamera& camera) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  double n = camera.nearPlane;
  double x = n * std::tan(camera.horizontalFov * kDegreesToRadians);
  double y = n * std::tan(camera.verticalFov * kDegreesToRadians);
  glFrustum(-x, x, -y, y, n, camera.farPlane);
  MultiplyViewTransform(camera);
}

// ---------------------------------------------------------------------------------------------
// Lights

void PlaceLight(const K3DLight& light, GLenum unit) {
  if (light.type == 0) {
    const GLfloat towards[4] = {-light.direction.x, -light.direction.y, -light.direction.z, 0};
    glLightfv(unit, GL_POSITION, towards);
  } else {
    const GLfloat at[4] = {light.position.x, light.position.y, light.position.z, 1};
    glLightfv(unit, GL_POSITION, at);
  }
  if (light.type == 2) {
    const GLfloat direction[3] = {light.direction.x, light.direction.y, light.direction.z};
    glLightfv(unit, GL_SPOT_DIRECTION, direction);
    glLightf(unit, GL_SPOT_CUTOFF, light.spotCutoff);
  } else {
    glLightf(unit, GL_SPOT_CUTOFF, 180);
  }
  glLightfv(unit, GL_AMBIENT, ToGl(light.ambient).channel);
  glLightfv(unit, GL_DIFFUSE, ToGl(light.diffuse).channel);
  glLightfv(unit, GL_SPECULAR, ToGl(light.specular).channel);
  glEnable(unit);
}

bool TooManyLights(K3DInstance& instance) {
  instance.SetError("Too many lights to render");
  return false;
}

bool RunLightPass(K3DInstance& instance, K3DObject& object) {
  GLint unitCount = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &unitCount);
  if (instance.lightsUsed >= unitCount) return TooManyLights(instance);
  glPushMatrix();
  MultiplyObjectTransform(object);
  for (int32_t i = 0; i < object.activeLights; i++) {
    K3DLight& light = object.lightPool[i];
    if (!light.IsEnabled()) continue;
    PlaceLight(light, GL_LIGHT0 + instance.lightsUsed);
    if (++instance.lightsUsed >= unitCount) {
      glPopMatrix();
      return TooManyLights(instance);
    }
  }
  for (int32_t i = 0; i < object.activeChildren; i++) {
    K3DObject* child = object.children[i];
    if (!child || !child->IsEnabled()) continue;
    if (!RunLightPass(instance, *child)) {
      glPopMatrix();
      return false;
    }
  }
  glPopMatrix();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Textures

}  // namespace

int32_t BuildNextMipLevel(const uint8_t* image, int32_t width, int32_t height, uint8_t* next,
                          int32_t* nextWidth, int32_t* nextHeight) {
  int32_t w = width / 2;
  int32_t h = height / 2;
  if (w == 0 && h == 0) return 0;
  if (w >= 1 && h >= 1) {
    for (int32_t y = 0; y < h; y++) {
      const uint8_t* top = image + (2 * y) * width * 4;
      const uint8_t* bottom = top + width * 4;
      uint8_t* out = next + y * w * 4;
      for (int32_t x = 0; x < w * 4; x++) {
        int32_t left = (x / 4) * 8 + x % 4;
        out[x] = static_cast<uint8_t>((top[left] + top[left + 4] + bottom[left] +
                                       bottom[left + 4]) >> 2);
      }
    }
  } else if (w == 0) {  // one texel wide: pairs one above the other
    w = 1;
    for (int32_t i = 0; i < h * 4; i++) {
      int32_t above = (i / 4) * 8 + i % 4;
      next[i] = static_cast<uint8_t>((image[above] + image[above + 4]) >> 1);
    }
  } else {  // one texel high: pairs side by side
    h = 1;
    for (int32_t i = 0; i < w * 4; i++) {
      int32_t left = (i / 4) * 8 + i % 4;
      next[i] = static_cast<uint8_t>((image[left] + image[left + 4]) >> 1);
    }
  }
  *nextWidth = w;
  *nextHeight = h;
  return 1;
}

namespace {

void UploadLevel(GLint level, int32_t width, int32_t height, const uint8_t* texels) {
  glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels);
}

// Levels 1, 2, ... down to 1 x 1, each built from the one before. Each level's buffer is
// released once the next one has been uploaded; the application's image never is.
bool UploadMipmaps(K3DInstance& instance, const K3DTexture& texture) {
  const uint8_t* previous = texture.pixels;
  uint8_t* owned = nullptr;
  int32_t width = texture.width;
  int32_t height = texture.height;
  for (GLint level = 1; width > 1 || height > 1; level++) {
    int32_t nextWidth = width / 2 ? width / 2 : 1;
    int32_t nextHeight = height / 2 ? height / 2 : 1;
    auto* next =
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(nextWidth) * nextHeight * 4));
    if (!next) {
      std::free(owned);
      instance.SetError("Insufficient memory to generate mipmap textures");
      return false;
    }
    BuildNextMipLevel(previous, width, height, next, &width, &height);
    UploadLevel(level, width, height, next);
    std::free(owned);
    owned = next;
    previous = next;
  }
  std::free(owned);
  return true;
}

// First use, or the image changed: the texture gets a name of its own for good (names are
// never reused or deleted) and its image again.
bool UploadTexture(K3DInstance& instance, K3DTexture& texture) {
  if (texture.glName == -1) texture.glName = instance.nextTextureName++;
  texture.dirty = 0;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture.glName));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  texture.mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  UploadLevel(0, texture.width, texture.height, texture.pixels);
  // A texture without an image gets undefined texels at level 0 and no chain to build.
  if (!texture.mipmapped || !texture.pixels) return true;
  return UploadMipmaps(instance, texture);
}

// ---------------------------------------------------------------------------------------------
// Triangles

bool UseTexture(K3DInstance& instance, K3DTexture* texture) {
  if (texture == instance.currentTexture) return true;
  CloseBatch(instance);
  instance.currentTexture = texture;
  if (!texture) {
    if (instance.texturingOn) {
      glDisable(GL_TEXTURE_2D);
      instance.texturingOn = 0;
    }
    return true;
  }
  if (!instance.texturingOn) {
    glEnable(GL_TEXTURE_2D);
    instance.texturingOn = 1;
  }
  if (texture->glName == -1 || texture->dirty) return UploadTexture(instance, *texture);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->glName));
  return true;
}

// What a triangle without a material is drawn with.
const K3DMaterial kDefaultMaterial;

void UseMaterial(K3DInstance& instance, K3DMaterial* material) {
  if (material == instance.currentMaterial) return;
  const K3DMaterial& source = material ? *material : kDefaultMaterial;
  glMaterialfv(GL_FRONT, GL_AMBIENT, ToGl(source.ambient).channel);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, ToGl(source.diffuse).channel);
  glMaterialfv(GL_FRONT, GL_SPECULAR, ToGl(source.specular).channel);
  glMaterialfv(GL_FRONT, GL_EMISSION, ToGl(source.emission).channel);
  glMateriali(GL_FRONT, GL_SHININESS, source.shininess >> 1);
  instance.currentMaterial = material;
}

// Colour tracking (front and back, ambient and diffuse) lets per-corner colours stand in for
// the material's ambient and diffuse colours. While it is on, OpenGL ignores the material's
// own ambient and diffuse and overwrites them with each colour sent, so this runs before the
// material is chosen, and switching it off has the material sent again.
void UseColourTracking(K3DInstance& instance, int32_t hasColours) {
  if (hasColours == instance.currentHasColours) return;
  if (hasColours && !instance.colourMaterialOn) {
    CloseBatch(instance);
    glEnable(GL_COLOR_MATERIAL);
    instance.colourMaterialOn = 1;
  } else if (!hasColours && instance.colourMaterialOn) {
    CloseBatch(instance);
    glDisable(GL_COLOR_MATERIAL);
    instance.colourMaterialOn = 0;
    instance.currentMaterial = reinterpret_cast<K3DMaterial*>(1);
  }
  instance.currentHasColours = hasColours;
}

// The corner's vertex may be drawn: 1, or 0 with the reason in *fault.
bool IsDrawable(K3DVertex* vertex, const char** fault) {
  if (!vertex) {
    *fault = "Triangle contains invalid Vertex";
    return false;
  }
  if (!vertex->IsEnabled()) {
    *fault = "Triangle contains unused Vertex";
    return false;
  }
  return true;
}

void SendCorner(const K3DTriangle& triangle, int32_t corner) {
  const K3DVertex& vertex = *triangle.vertices[corner];
  if (triangle.hasColours) glColor4ubv(&triangle.colours[corner].red);
  if (triangle.hasTexture && triangle.texture) {
    glTexCoord2f(static_cast<float>(triangle.texCoords[corner].x) / triangle.texture->width,
                 static_cast<float>(triangle.texCoords[corner].y) / triangle.texture->height);
  }
  glNormal3f(vertex.normal.x, vertex.normal.y, vertex.normal.z);
  glVertex3f(vertex.position.x, vertex.position.y, vertex.position.z);
}

bool FailDrawPass(K3DInstance& instance, const char* text) {
  CloseBatch(instance);
  glPopMatrix();
  instance.SetError(text);
  return false;
}

bool RunDrawPass(K3DInstance& instance, K3DObject& object) {
  glPushMatrix();
  MultiplyObjectTransform(object);
  for (int32_t i = 0; i < object.activeTriangles; i++) {
    K3DTriangle& triangle = object.trianglePool[i];
    if (!triangle.IsEnabled()) continue;
    if (!UseTexture(instance, triangle.hasTexture ? triangle.texture : nullptr)) {
      glPopMatrix();
      return false;
    }
    UseColourTracking(instance, triangle.hasColours);
    UseMaterial(instance, triangle.hasMaterial ? triangle.material : nullptr);
    OpenBatch(instance);
    // Corners already sent of a triangle cut short are dropped by OpenGL with the batch.
    for (int32_t corner = 0; corner < 3; corner++) {
      const char* fault = nullptr;
      if (!IsDrawable(triangle.vertices[corner], &fault)) return FailDrawPass(instance, fault);
      SendCorner(triangle, corner);
    }
    K3DProfiling.triangles++;
  }
  CloseBatch(instance);
  for (int32_t i = 0; i < object.activeChildren; i++) {
    K3DObject* child = object.children[i];
    if (!child || !child->IsEnabled()) continue;
    if (!RunDrawPass(instance, *child)) {
      glPopMatrix();
      return false;
    }
  }
  glPopMatrix();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frame

int32_t DrawFrame(K3DInstance& instance, K3DScene* scene) {
  if (!scene) {
    instance.SetError("Not a valid scene");
    return 0;
  }
  K3DCamera* camera = scene->activeCamera;
  if (!camera) {
    instance.SetError("No active camera with which to render scene");
    return 0;
  }
  SetFogAndClearColour(*camera);
  SetViewport(instance, *camera);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SetProjection(*camera);
  // Eye coordinates are world coordinates: lights, lighting and fog are worked out in world
  // space.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  instance.lightsUsed = 0;
  for (int32_t i = 0; i < scene->objectCapacity; i++) {
    K3DObject* object = scene->objects[i];
    if (!object || !object->IsEnabled()) continue;
    if (!RunLightPass(instance, *object)) break;
  }

  // Values no real reference or flag has, so the first triangle sets all three.
  instance.currentTexture = reinterpret_cast<K3DTexture*>(1);
  instance.currentMaterial = reinterpret_cast<K3DMaterial*>(1);
  instance.currentHasColours = 2;
  for (int32_t i = 0; i < scene->objectCapacity; i++) {
    K3DObject* object = scene->objects[i];
    if (!object || !object->IsEnabled()) continue;
    if (!RunDrawPass(instance, *object)) break;
  }
  return 1;
}

void PresentFrame(K3DInstance& instance) {
  glFlush();
  // Drawn into an offscreen surface there is no window to swap: the frame stays in the
  // buffer for whoever reads it back.
  if (instance.window) PlatformSwapBuffers(instance.window);
  K3DProfiling.frames++;
}

int32_t RenderFrame(K3DInstance& instance, K3DScene* scene) {
  if (!DrawFrame(instance, scene)) return 0;
  PresentFrame(instance);
  return 1;
}

void K3DStartOffscreenDrawing() {
  SetInitialGlState();
}

int32_t K3DDrawOffscreenFrame(K3DInstance& instance, K3DScene* scene) {
  return RenderFrame(instance, scene);  // without a window the swap leaves the frame in place
}
