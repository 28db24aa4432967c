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
// Everything runs on the thread whose context is current (the browser's).
//
// Sections: [STATE] [MATRICES] [PROGRAM] [VERTICES] [LIGHTING AND MATERIALS] [TEXTURES]
//           [PASSED THROUGH]
#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5_webgl.h>
#include <webgl/webgl1.h>

#include <cmath>
#include <cstring>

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
// [STATE]

namespace {

constexpr int kLights = 8;
constexpr int kModelviewDepth = 32;
constexpr int kProjectionDepth = 4;
constexpr int kBatchCorners = 3 * 4096;  // whole triangles
constexpr int kCornerFloats = 11;        // clip x y z w, r g b a, s t, fog factor
constexpr int kTextureNames = 64;

struct Matrix {
  float m[16];  // column-major, as OpenGL keeps them
};

struct Light {
  bool enabled;
  float ambient[4], diffuse[4], specular[4];
  float position[4];       // eye space
  float spotDirection[3];  // eye space
  float spotCutoff;        // degrees; 180 = no spot
  float spotExponent;
};

struct Material {
  float ambient[4], diffuse[4], specular[4], emission[4];
  float shininess;
};

struct Texture {
  GLuint webglName;  // 0: none made yet
  bool npot;         // WebGL 1 samples such textures only unrepeated and without mipmaps
};

struct State {
  Matrix modelview[kModelviewDepth];
  Matrix projection[kProjectionDepth];
  int modelviewTop = 0, projectionTop = 0;
  GLenum matrixMode = kGlModelview;

  float colour[4] = {1, 1, 1, 1};
  float normal[3] = {0, 0, 1};
  float texCoord[2] = {0, 0};

  bool lighting = false, colourMaterial = false, fog = false, texturing = false;
  Light lights[kLights];
  Material material;
  float sceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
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

void Identity(Matrix* matrix) {
  std::memset(matrix->m, 0, sizeof matrix->m);
  matrix->m[0] = matrix->m[5] = matrix->m[10] = matrix->m[15] = 1;
}

void ResetLights() {
  for (int i = 0; i < kLights; i++) {
    Light& light = state.lights[i];
    light = Light{};
    float white = i == 0 ? 1.0f : 0.0f;  // only light 0 is white by default
    const float ambient[4] = {0, 0, 0, 1};
    const float coloured[4] = {white, white, white, 1};
    Copy4(light.ambient, ambient);
    Copy4(light.diffuse, coloured);
    Copy4(light.specular, coloured);
    const float position[4] = {0, 0, 1, 0};
    Copy4(light.position, position);
    light.spotDirection[2] = -1;
    light.spotCutoff = 180;
  }
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  const float black[4] = {0, 0, 0, 1};
  Copy4(state.material.ambient, ambient);
  Copy4(state.material.diffuse, diffuse);
  Copy4(state.material.specular, black);
  Copy4(state.material.emission, black);
  state.material.shininess = 0;
}

struct Initialiser {
  Initialiser() {
    Identity(&state.modelview[0]);
    Identity(&state.projection[0]);
    ResetLights();
  }
} initialiser;

// ---------------------------------------------------------------------------------------------
// [MATRICES]

Matrix& Current() {
  return state.matrixMode == kGlProjection ? state.projection[state.projectionTop]
                                           : state.modelview[state.modelviewTop];
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix product;
  for (int column = 0; column < 4; column++) {
    for (int row = 0; row < 4; row++) {
      float sum = 0;
      for (int k = 0; k < 4; k++) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
      product.m[column * 4 + row] = sum;
    }
  }
  return product;
}

void Transform(const Matrix& matrix, const float in[4], float out[4]) {
  for (int row = 0; row < 4; row++) {
    out[row] = matrix.m[row] * in[0] + matrix.m[4 + row] * in[1] + matrix.m[8 + row] * in[2] +
               matrix.m[12 + row] * in[3];
  }
}

// Normals go through the inverse transpose of the modelview's upper 3 x 3. Its cofactor matrix
// is that up to a scale, which the renormalisation below takes out.
void TransformNormal(const Matrix& matrix, const float in[3], float out[3]) {
  const float* m = matrix.m;
  float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  float cofactor[9] = {e * i - f * h, f * g - d * i, d * h - e * g,
                       c * h - b * i, a * i - c * g, b * g - a * h,
                       b * f - c * e, c * d - a * f, a * e - b * d};
  float determinant = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
  float sign = determinant < 0 ? -1.0f : 1.0f;
  for (int row = 0; row < 3; row++) {
    out[row] = sign * (cofactor[row * 3] * in[0] + cofactor[row * 3 + 1] * in[1] +
                       cofactor[row * 3 + 2] * in[2]);
  }
}

void Normalise(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ---------------------------------------------------------------------------------------------
// [PROGRAM]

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
// [LIGHTING AND MATERIALS]

// OpenGL 1.1's lighting equation for one vertex, local viewer off, one-sided.
void LightVertex(const float eye[4], const float normal[3], float out[4]) {
  const Material& material = state.material;
  const float* ambient = state.colourMaterial ? state.colour : material.ambient;
  const float* diffuse = state.colourMaterial ? state.colour : material.diffuse;
  float sum[3];
  for (int c = 0; c < 3; c++) sum[c] = material.emission[c] + state.sceneAmbient[c] * ambient[c];
  for (const Light& light : state.lights) {
    if (!light.enabled) continue;
    float toLight[3];
    float spot = 1;
    if (light.position[3] == 0) {
      for (int c = 0; c < 3; c++) toLight[c] = light.position[c];
    } else {
      for (int c = 0; c < 3; c++) toLight[c] = light.position[c] / light.position[3] - eye[c];
    }
    Normalise(toLight);
    if (light.spotCutoff != 180) {
      float direction[3] = {light.spotDirection[0], light.spotDirection[1],
                            light.spotDirection[2]};
      Normalise(direction);
      float fromLight[3] = {-toLight[0], -toLight[1], -toLight[2]};
      float cosine = Dot(fromLight, direction);
      spot = cosine < std::cos(light.spotCutoff * 0.017453292f)
                 ? 0.0f
                 : (light.spotExponent == 0 ? 1.0f : std::pow(cosine, light.spotExponent));
      if (spot == 0) continue;
    }
    float lambert = Dot(normal, toLight);
    float specular = 0;
    if (lambert > 0) {
      float half[3] = {toLight[0], toLight[1], toLight[2] + 1};
      Normalise(half);
      float facing = Dot(normal, half);
      if (facing > 0) specular = material.shininess == 0 ? 1.0f : std::pow(facing, material.shininess);
    } else {
      lambert = 0;
    }
    for (int c = 0; c < 3; c++) {
      sum[c] += spot * (light.ambient[c] * ambient[c] + lambert * light.diffuse[c] * diffuse[c] +
                        specular * light.specular[c] * material.specular[c]);
    }
  }
  for (int c = 0; c < 3; c++) out[c] = sum[c] < 0 ? 0 : sum[c] > 1 ? 1 : sum[c];
  out[3] = diffuse[3] < 0 ? 0 : diffuse[3] > 1 ? 1 : diffuse[3];
}

void SetMaterial(GLenum pname, const float* values) {
  Material& material = state.material;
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
  if (!state.colourMaterial) return;
  Copy4(state.material.ambient, state.colour);
  Copy4(state.material.diffuse, state.colour);
}

bool SetCapability(GLenum cap, bool on) {
  if (cap >= kGlLight0 && cap < kGlLight0 + kLights) {
    state.lights[cap - kGlLight0].enabled = on;
    return true;
  }
  switch (cap) {
    case kGlLighting: state.lighting = on; return true;
    case kGlFog: state.fog = on; return true;
    case GL_TEXTURE_2D: state.texturing = on; return true;
    case kGlColorMaterial:
      state.colourMaterial = on;
      TrackColour();
      return true;
    case kGlNormalize: return true;  // normals are always renormalised here
    default: return false;
  }
}

// ---------------------------------------------------------------------------------------------
// [TEXTURES]

bool IsPowerOfTwo(GLsizei n) { return n > 0 && (n & (n - 1)) == 0; }

Texture* BoundTexture() {
  if (state.boundName == 0 || state.boundName >= kTextureNames) return nullptr;
  return &state.textures[state.boundName];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [VERTICES]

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
  const Matrix& modelview = state.modelview[state.modelviewTop];
  const float object[4] = {x, y, z, 1};
  float eye[4];
  Transform(modelview, object, eye);
  float* corner = state.corners + state.cornerCount * kCornerFloats;
  Transform(state.projection[state.projectionTop], eye, corner);
  if (state.lighting) {
    float normal[3];
    TransformNormal(modelview, state.normal, normal);
    Normalise(normal);
    LightVertex(eye, normal, corner + 4);
  } else {
    for (int c = 0; c < 4; c++) corner[4 + c] = state.colour[c];
  }
  corner[8] = state.texCoord[0];
  corner[9] = state.texCoord[1];
  float distance = std::fabs(eye[2] / (eye[3] != 0 ? eye[3] : 1));
  float range = state.fogEnd - state.fogStart;
  corner[10] = range != 0 ? (state.fogEnd - distance) / range : 1;
  if (++state.cornerCount == kBatchCorners) DrawBatch();
}

// ---------------------------------------------------------------------------------------------
// [MATRICES], the calls

void glMatrixMode(GLenum mode) { state.matrixMode = mode; }

void glLoadIdentity() { Identity(&Current()); }

void glMultMatrixf(const GLfloat* m) {
  Matrix right;
  std::memcpy(right.m, m, sizeof right.m);
  Current() = Multiply(Current(), right);
}

void glFrustum(double left, double right, double bottom, double top, double zNear, double zFar) {
  Matrix frustum = {};
  frustum.m[0] = static_cast<float>(2 * zNear / (right - left));
  frustum.m[5] = static_cast<float>(2 * zNear / (top - bottom));
  frustum.m[8] = static_cast<float>((right + left) / (right - left));
  frustum.m[9] = static_cast<float>((top + bottom) / (top - bottom));
  frustum.m[10] = static_cast<float>(-(zFar + zNear) / (zFar - zNear));
  frustum.m[11] = -1;
  frustum.m[14] = static_cast<float>(-2 * zFar * zNear / (zFar - zNear));
  Current() = Multiply(Current(), frustum);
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
// [LIGHTING AND MATERIALS], the calls

void glLightfv(GLenum unit, GLenum pname, const GLfloat* values) {
  if (unit < kGlLight0 || unit >= kGlLight0 + kLights) return;
  Light& light = state.lights[unit - kGlLight0];
  const Matrix& modelview = state.modelview[state.modelviewTop];
  switch (pname) {
    case kGlAmbient: Copy4(light.ambient, values); break;
    case kGlDiffuse: Copy4(light.diffuse, values); break;
    case kGlSpecular: Copy4(light.specular, values); break;
    case kGlPosition: Transform(modelview, values, light.position); break;
    case kGlSpotDirection: {
      const float direction[4] = {values[0], values[1], values[2], 0};
      float eye[4];
      Transform(modelview, direction, eye);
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
// [TEXTURES], the calls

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
// [PASSED THROUGH]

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
