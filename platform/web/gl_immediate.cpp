// The part of OpenGL 1.1 the renderer draws with, over WebGL 1: immediate-mode triangles,
// the two matrix stacks, per-vertex lighting with up to eight lights (directional, positional
// and spot), materials with colour tracking, linear fog and modulated 2D textures.
//
// WebGL has no fixed-function pipeline, so the work OpenGL 1.1 does per vertex is done here, in
// the order it does it: each glVertex is transformed to eye space, lit there with the state of
// the moment (a glMaterial between glBegin and glEnd counts from the next vertex on, as it
// should), projected, and given its fog factor. The finished corners go to WebGL in batches,
// drawn by one small program that only interpolates, textures and fogs. The state WebGL has
// itself (blending, culling, depth, viewport, clearing) goes straight through.
//
// Texture names: the renderer chooses its own (1, 2, ...) as OpenGL 1.1 lets it; WebGL only
// takes names it made, so each is given one on first use.
//
// The arithmetic itself is platform/web/fixed_function.cpp. Everything here runs on the thread
// whose context is current (the browser's).
#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5_webgl.h>
#include <webgl/webgl1.h>

#include <cmath>
#include <cstring>

#include "fixed_function.h"

// The fixed-function names that the WebGL headers lack, with OpenGL's values.
enum : GLenum {
  kGlTriangles = 0x0004,
  kGlModelview = 0x1700,
  kGlProjection = 0x1701,
  kGlLighting = 0x0B50,
  kGlColorMaterial = 0x0B57,
  kGlFog = 0x0B60,
  kGlNormalize = 0x0BA1,
  kGlLight0 = 0x4000,
  kGlMaxLights = 0x0D31,
  kGlAmbient = 0x1200,
  kGlDiffuse = 0x1201,
  kGlSpecular = 0x1202,
  kGlPosition = 0x1203,
  kGlSpotDirection = 0x1204,
  kGlSpotExponent = 0x1205,
  kGlSpotCutoff = 0x1206,
  kGlEmission = 0x1600,
  kGlShininess = 0x1601,
  kGlAmbientAndDiffuse = 0x1602,
  kGlFogStart = 0x0B63,
  kGlFogEnd = 0x0B64,
  kGlFogColor = 0x0B66,
};

// ---------------------------------------------------------------------------------------------
// The state OpenGL 1.1 keeps and WebGL does not

namespace {

constexpr int kLights = kFixedFunctionLights;
constexpr int kModelviewDepth = 32;
constexpr int kProjectionDepth = 4;
constexpr int kBatchCorners = 3 * 4096;  // whole triangles
constexpr int kCornerFloats = 11;        // clip x y z w, r g b a, s t, fog factor
constexpr int kTextureNames = 64;

struct Texture {
  GLuint webglName;  // 0: none made yet
  bool npot;         // WebGL 1 samples such textures only unrepeated and without mipmaps
};

struct State {
  FfMatrix modelview[kModelviewDepth];
  FfMatrix projection[kProjectionDepth];
  int modelviewTop = 0, projectionTop = 0;
  GLenum matrixMode = kGlModelview;

  float colour[4] = {1, 1, 1, 1};
  float normal[3] = {0, 0, 1};
  float texCoord[2] = {0, 0};

  bool lighting = false, fog = false, texturing = false, normalise = false;
  FfLighting lights;  // colourMaterial there: colour tracking is on
  float fogStart = 0, fogEnd = 1;
  float fogColour[4] = {0, 0, 0, 0};

  Texture textures[kTextureNames];
  GLuint boundName = 0;  // the renderer's name

  uint32_t framesDrawn = 0;
  bool inBatch = false;
  float corners[kBatchCorners * kCornerFloats];
  int cornerCount = 0;

  // Made for the context that was current when first drawn.
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  GLuint program = 0, buffer = 0;
  GLint texturingLocation = -1, fogLocation = -1, fogColourLocation = -1, samplerLocation = -1;
};

State state;

void Copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

struct Initialiser {
  Initialiser() {
    FfIdentity(&state.modelview[0]);
    FfIdentity(&state.projection[0]);
    FfResetLighting(&state.lights);
  }
} initialiser;

// ---------------------------------------------------------------------------------------------
// The matrix stacks

FfMatrix& Current() {
  return state.matrixMode == kGlProjection ? state.projection[state.projectionTop]
                                           : state.modelview[state.modelviewTop];
}

// ---------------------------------------------------------------------------------------------
// The program that draws the finished corners

const char kVertexShader[] =
    "attribute vec4 clip; attribute vec4 colour; attribute vec2 texCoord; attribute float fog;\n"
    "varying vec4 vColour; varying vec2 vTexCoord; varying float vFog;\n"
    "void main() { gl_Position = clip; vColour = colour; vTexCoord = texCoord; vFog = fog; }\n";

const char kFragmentShader[] =
    "precision mediump float;\n"
    "varying vec4 vColour; varying vec2 vTexCoord; varying float vFog;\n"
    "uniform sampler2D sampler; uniform bool texturing; uniform bool fogging;\n"
    "uniform vec4 fogColour;\n"
    "void main() {\n"
    "  vec4 colour = vColour;\n"
    "  if (texturing) colour *= texture2D(sampler, vTexCoord);\n"
    "  if (fogging) colour.rgb = mix(fogColour.rgb, colour.rgb, clamp(vFog, 0.0, 1.0));\n"
    "  gl_FragColor = colour;\n"
    "}\n";

GLuint Compile(GLenum kind, const char* source) {
  GLuint shader = emscripten_glCreateShader(kind);
  emscripten_glShaderSource(shader, 1, &source, nullptr);
  emscripten_glCompileShader(shader);
  return shader;
}

// The program and the buffer belong to a context: a new context gets its own.
bool ReadyProgram() {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
  if (context == 0) return false;
  if (context == state.context) return true;
  state.context = context;
  GLuint program = emscripten_glCreateProgram();
  emscripten_glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertexShader));
  emscripten_glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
  emscripten_glBindAttribLocation(program, 0, "clip");
  emscripten_glBindAttribLocation(program, 1, "colour");
  emscripten_glBindAttribLocation(program, 2, "texCoord");
  emscripten_glBindAttribLocation(program, 3, "fog");
  emscripten_glLinkProgram(program);
  state.program = program;
  state.texturingLocation = emscripten_glGetUniformLocation(program, "texturing");
  state.fogLocation = emscripten_glGetUniformLocation(program, "fogging");
  state.fogColourLocation = emscripten_glGetUniformLocation(program, "fogColour");
  state.samplerLocation = emscripten_glGetUniformLocation(program, "sampler");
  emscripten_glGenBuffers(1, &state.buffer);
  for (Texture& texture : state.textures) texture = Texture{};
  return true;
}

void DrawBatch() {
  if (state.cornerCount == 0 || !ReadyProgram()) {
    state.cornerCount = 0;
    return;
  }
  emscripten_glUseProgram(state.program);
  emscripten_glBindBuffer(GL_ARRAY_BUFFER, state.buffer);
  emscripten_glBufferData(GL_ARRAY_BUFFER,
                          state.cornerCount * kCornerFloats * static_cast<GLsizeiptr>(sizeof(float)),
                          state.corners, GL_STREAM_DRAW);
  const GLsizei stride = kCornerFloats * sizeof(float);
  const int sizes[4] = {4, 4, 2, 1};
  intptr_t offset = 0;
  for (GLuint attribute = 0; attribute < 4; attribute++) {
    emscripten_glEnableVertexAttribArray(attribute);
    emscripten_glVertexAttribPointer(attribute, sizes[attribute], GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offset));
    offset += sizes[attribute] * sizeof(float);
  }
  emscripten_glUniform1i(state.texturingLocation, state.texturing && state.boundName ? 1 : 0);
  emscripten_glUniform1i(state.fogLocation, state.fog ? 1 : 0);
  emscripten_glUniform4fv(state.fogColourLocation, 1, state.fogColour);
  emscripten_glUniform1i(state.samplerLocation, 0);
  emscripten_glDrawArrays(GL_TRIANGLES, 0, state.cornerCount);
  state.cornerCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Lights and materials

void SetMaterial(GLenum pname, const float* values) {
  FfMaterial& material = state.lights.material;
  switch (pname) {
    case kGlAmbient: Copy4(material.ambient, values); break;
    case kGlDiffuse: Copy4(material.diffuse, values); break;
    case kGlAmbientAndDiffuse:
      Copy4(material.ambient, values);
      Copy4(material.diffuse, values);
      break;
    case kGlSpecular: Copy4(material.specular, values); break;
    case kGlEmission: Copy4(material.emission, values); break;
    case kGlShininess: material.shininess = values[0]; break;
    default: break;
  }
}

// Colour tracking keeps the material's ambient and diffuse at the current colour.
void TrackColour() {
  if (!state.lights.colourMaterial) return;
  Copy4(state.lights.material.ambient, state.colour);
  Copy4(state.lights.material.diffuse, state.colour);
}

bool SetCapability(GLenum cap, bool on) {
  if (cap >= kGlLight0 && cap < kGlLight0 + kLights) {
    state.lights.lights[cap - kGlLight0].enabled = on;
    return true;
  }
  switch (cap) {
    case kGlLighting: state.lighting = on; return true;
    case kGlFog: state.fog = on; return true;
    case GL_TEXTURE_2D: state.texturing = on; return true;
    case kGlColorMaterial:
      state.lights.colourMaterial = on;
      TrackColour();
      return true;
    case kGlNormalize: state.normalise = on; return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Textures

bool IsPowerOfTwo(GLsizei n) { return n > 0 && (n & (n - 1)) == 0; }

Texture* BoundTexture() {
  if (state.boundName == 0 || state.boundName >= kTextureNames) return nullptr;
  return &state.textures[state.boundName];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vertices

extern "C" {

void glBegin(GLenum mode) {
  state.inBatch = mode == kGlTriangles;  // the only kind the renderer draws
}

void glEnd() {
  if (state.inBatch) DrawBatch();
  state.inBatch = false;
}

void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  const float scale = 1.0f / 255;
  state.colour[0] = r * scale;
  state.colour[1] = g * scale;
  state.colour[2] = b * scale;
  state.colour[3] = a * scale;
  TrackColour();
}

void glColor4ubv(const GLubyte* v) { glColor4ub(v[0], v[1], v[2], v[3]); }

void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  state.colour[0] = r;
  state.colour[1] = g;
  state.colour[2] = b;
  state.colour[3] = a;
  TrackColour();
}

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  state.normal[0] = x;
  state.normal[1] = y;
  state.normal[2] = z;
}

void glTexCoord2f(GLfloat s, GLfloat t) {
  state.texCoord[0] = s;
  state.texCoord[1] = t;
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (!state.inBatch) return;
  const FfMatrix& modelview = state.modelview[state.modelviewTop];
  const float object[4] = {x, y, z, 1};
  float eye[4];
  FfTransform(modelview, object, eye);
  float* corner = state.corners + state.cornerCount * kCornerFloats;
  FfTransform(state.projection[state.projectionTop], eye, corner);
  if (state.lighting) {
    float normal[3];
    FfTransformNormal(modelview, state.normal, normal);
    if (state.normalise) FfNormalise(normal);
    FfLightVertex(state.lights, state.colour, eye, normal, corner + 4);
  } else {
    for (int c = 0; c < 4; c++) corner[4 + c] = state.colour[c];
  }
  corner[8] = state.texCoord[0];
  corner[9] = state.texCoord[1];
  corner[10] = FfLinearFog(state.fogStart, state.fogEnd, eye);
  if (++state.cornerCount == kBatchCorners) DrawBatch();
}

// ---------------------------------------------------------------------------------------------
// The matrix calls

void glMatrixMode(GLenum mode) { state.matrixMode = mode; }

void glLoadIdentity() { FfIdentity(&Current()); }

void glMultMatrixf(const GLfloat* m) {
  FfMatrix right;
  std::memcpy(right.m, m, sizeof right.m);
  Current() = FfMultiply(Current(), right);
}

void glFrustum(double left, double right, double bottom, double top, double zNear, double zFar) {
  Current() = FfMultiply(Current(), FfFrustum(left, right, bottom, top, zNear, zFar));
}

void glPushMatrix() {
  if (state.matrixMode == kGlProjection) {
    if (state.projectionTop + 1 >= kProjectionDepth) return;
    state.projection[state.projectionTop + 1] = state.projection[state.projectionTop];
    state.projectionTop++;
  } else {
    if (state.modelviewTop + 1 >= kModelviewDepth) return;
    state.modelview[state.modelviewTop + 1] = state.modelview[state.modelviewTop];
    state.modelviewTop++;
  }
}

void glPopMatrix() {
  int& top = state.matrixMode == kGlProjection ? state.projectionTop : state.modelviewTop;
  if (top > 0) top--;
}

// ---------------------------------------------------------------------------------------------
// The lighting and material calls

void glLightfv(GLenum unit, GLenum pname, const GLfloat* values) {
  if (unit < kGlLight0 || unit >= kGlLight0 + kLights) return;
  FfLight& light = state.lights.lights[unit - kGlLight0];
  const FfMatrix& modelview = state.modelview[state.modelviewTop];
  switch (pname) {
    case kGlAmbient: Copy4(light.ambient, values); break;
    case kGlDiffuse: Copy4(light.diffuse, values); break;
    case kGlSpecular: Copy4(light.specular, values); break;
    case kGlPosition: FfTransform(modelview, values, light.position); break;
    case kGlSpotDirection: {
      const float direction[4] = {values[0], values[1], values[2], 0};
      float eye[4];
      FfTransform(modelview, direction, eye);
      std::memcpy(light.spotDirection, eye, sizeof light.spotDirection);
      break;
    }
    case kGlSpotCutoff: light.spotCutoff = values[0]; break;
    case kGlSpotExponent: light.spotExponent = values[0]; break;
    default: break;
  }
}

void glLightf(GLenum unit, GLenum pname, GLfloat value) { glLightfv(unit, pname, &value); }

void glMaterialfv(GLenum, GLenum pname, const GLfloat* values) { SetMaterial(pname, values); }

void glMaterialf(GLenum face, GLenum pname, GLfloat value) { glMaterialfv(face, pname, &value); }

void glMateriali(GLenum face, GLenum pname, GLint value) {
  glMaterialf(face, pname, static_cast<GLfloat>(value));
}

void glFogf(GLenum pname, GLfloat value) {
  if (pname == kGlFogStart) state.fogStart = value;
  if (pname == kGlFogEnd) state.fogEnd = value;
}

void glFogi(GLenum pname, GLint value) { glFogf(pname, static_cast<GLfloat>(value)); }

void glFogfv(GLenum pname, const GLfloat* values) {
  if (pname == kGlFogColor) {
    Copy4(state.fogColour, values);
  } else {
    glFogf(pname, values[0]);
  }
}

void glEnable(GLenum cap) {
  if (!SetCapability(cap, true)) emscripten_glEnable(cap);
}

void glDisable(GLenum cap) {
  if (!SetCapability(cap, false)) emscripten_glDisable(cap);
}

// ---------------------------------------------------------------------------------------------
// The texture calls

void glBindTexture(GLenum target, GLuint name) {
  state.boundName = name;
  Texture* texture = BoundTexture();
  if (!texture) {
    emscripten_glBindTexture(target, 0);
    return;
  }
  if (texture->webglName == 0 && ReadyProgram()) emscripten_glGenTextures(1, &texture->webglName);
  emscripten_glBindTexture(target, texture->webglName);
}

void glTexParameteri(GLenum target, GLenum pname, GLint value) {
  Texture* texture = BoundTexture();
  if (texture && texture->npot) {
    if (pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T) value = GL_CLAMP_TO_EDGE;
    if (pname == GL_TEXTURE_MIN_FILTER) value = GL_LINEAR;
  }
  emscripten_glTexParameteri(target, pname, value);
}

// OpenGL 1.1 also takes a component count as the internal format; WebGL wants the format.
void glTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
  Texture* texture = BoundTexture();
  if (level == 0 && texture) {
    texture->npot = !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
    if (texture->npot) {
      emscripten_glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      emscripten_glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      emscripten_glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
  }
  if (level > 0 && texture && texture->npot) return;
  emscripten_glTexImage2D(target, level, static_cast<GLint>(format), width, height, border,
                          format, type, pixels);
}

void glTexEnvi(GLenum, GLenum, GLint) {}  // texels always modulate the colour

// ---------------------------------------------------------------------------------------------
// Calls passed through to WebGL

// Each frame ends with one flush: the page counts frames by it, and learns when the first was
// drawn.
void glFlush() {
  if (state.framesDrawn++ == 0) EM_ASM({ Module.emberboxFirstFrame(); });
  emscripten_glFlush();
}

EMSCRIPTEN_KEEPALIVE uint32_t emberbox_frames_drawn() { return state.framesDrawn; }

void glClearDepth(double depth) { emscripten_glClearDepthf(static_cast<GLfloat>(depth)); }
void glPolygonMode(GLenum, GLenum) {}  // front faces are filled; backs are culled
void glShadeModel(GLenum) {}           // colours are always interpolated
void glHint(GLenum, GLenum) {}         // perspective-correct and per-vertex fog regardless

void glGetIntegerv(GLenum pname, GLint* value) {
  if (pname == kGlMaxLights) {
    *value = kLights;
    return;
  }
  emscripten_glGetIntegerv(pname, value);
}

}  // extern "C"
