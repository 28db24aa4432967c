// emberbox-fingerprint: one line per piece of the show's computation, each a 64-bit FNV-1a hash
// of the piece's exact bytes, so that builds for different machines can be compared line by
// line. Every value is serialised little-endian field by field (floats as their bit patterns),
// never as a struct's memory, so that padding and byte order play no part.
//
// The lines, in order:
//   case-table             the marching-cubes case table
//   fire-step-NNNN         the fire's surface after each of its first 1000 steps: counts,
//                          positions, normals, corner indices and colours
//   font-strip             the font strip as the JPEG decoder gives it: size and pixels
//   song-format-F-plain    the song's first 60 s in output format F as the show mixes it, into
//                          a plain buffer
//   song-format-F-ring-B   the same through a looping buffer of B bytes, the show's own
//   teletype-message-N     the teletype's image as the credits' Nth message ends
//
// It needs no display and no sound device. Usage: emberbox-fingerprint (no arguments).
#include <bit>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "effect/case_table.h"
#include "effect/fire_pools.h"
#include "effect/fire_volume.h"
#include "effect/polygonise.h"
#include "effect/teletype.h"
#include "effect/timeline.h"
#include "jpeg/jpeg.h"
#include "services/file_store.h"
#include "services/show_sound.h"
#include "sound/output/ring.h"
#include "tools/kss-render/wav_render.h"

namespace {

constexpr int32_t kFireSteps = 1000;
constexpr double kSongSeconds = 60;

// ---------------------------------------------------------------------------------------------
// The hash

struct Fnv1a64 {
  uint64_t state = 0xCBF29CE484222325ull;

  void Bytes(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      state ^= data[i];
      state *= 0x100000001B3ull;
    }
  }
  void U8(uint8_t value) { Bytes(&value, 1); }
  void U32(uint32_t value) {
    for (int32_t shift = 0; shift < 32; shift += 8) U8(static_cast<uint8_t>(value >> shift));
  }
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void F32(float value) { U32(std::bit_cast<uint32_t>(value)); }
  void Vector(const K3DVector& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
};

void PrintLine(const char* name, const Fnv1a64& hash) {
  std::printf("%s %016" PRIx64 "\n", name, hash.state);
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// Case table

void PrintCaseTable() {
  BuildCaseTable();
  Fnv1a64 hash;
  for (const CaseRecord& record : CaseTable) {
    hash.I32(record.triangleCount);
    for (int32_t edge : record.edges) hash.I32(edge);
  }
  PrintLine("case-table", hash);
}

// ---------------------------------------------------------------------------------------------
// Fire

// Everything one build handed out, bit for bit: counts, positions, normals, corners, colours.
void HashSurface(const FirePools& scene, Fnv1a64* hash) {
  const FireSurface& surface = scene.surface;
  hash->I32(surface.vertexCount);
  hash->I32(surface.triangleCount);
  hash->I32(scene.fire.activeTriangles);
  for (int32_t i = 0; i < surface.vertexCount; ++i) {
    hash->Vector(surface.vertexLUT[i]->position);
    hash->Vector(surface.vertexLUT[i]->normal);
  }
  for (int32_t i = 0; i < surface.triangleCount; ++i) {
    const K3DTriangle* triangle = surface.triangleLUT[i];
    for (int32_t corner = 0; corner < 3; ++corner) {
      // Which pool vertex the corner is, or -1 for one outside the pool.
      const K3DVertex* vertex = triangle->vertices[corner];
      const std::ptrdiff_t index = vertex - scene.fire.vertexPool;
      hash->I32(index >= 0 && index < kFireVertexLimit ? static_cast<int32_t>(index) : -1);
      const K3DColour colour = triangle->colours[corner];
      hash->U8(colour.red);
      hash->U8(colour.green);
      hash->U8(colour.blue);
      hash->U8(colour.alpha);
    }
  }
}

// The fire as the show's frames drive it: one frame in the middle of each step's interval.
void PrintFireSteps() {
  static FirePools scene;  // some 400 KB of pools: not on the stack
  FireField.Reset();
  FireField.StartClock();
  for (int32_t step = 1; step <= kFireSteps; ++step) {
    const int32_t before = FireField.lastStep;
    FireField.AdvanceTo((static_cast<float>(step - 1) + 0.5f) / kFireStepsPerSecond);
    Fnv1a64 hash;
    // A frame that did not step would make every later line differ: say so in the hash.
    hash.I32(FireField.lastStep - before);
    BuildFireSurface(scene.surface, FireField, CaseTable);
    HashSurface(scene, &hash);
    char name[32];
    std::snprintf(name, sizeof name, "fire-step-%04d", static_cast<int>(step));
    PrintLine(name, hash);
  }
}

// ---------------------------------------------------------------------------------------------
// Font strip

void PrintFontStrip() {
  JpegLog.callback = nullptr;  // the decoder's narration is not part of the output
  RgbImage* image = LoadImage("SystemFont.jpg");
  Fnv1a64 hash;
  if (image != nullptr && image->pixels != nullptr) {
    hash.I32(image->width);
    hash.I32(image->height);
    hash.Bytes(image->pixels, static_cast<size_t>(image->width) * image->height * 3);
  } else {
    hash.I32(-1);  // no picture: a line of its own, which no decoded one gives
  }
  delete image;
  PrintLine("font-strip", hash);
}

// ---------------------------------------------------------------------------------------------
// Song

// The looping buffer the streaming driver plays the show's sound buffer length through.
int32_t ShowRingBytes(int32_t format) {
  return StreamGeometryOf(StreamFormatOf(format, kShowSoundRate), kShowBufferMilliseconds)
      .bufferBytes;
}

void PrintSong(const std::vector<uint8_t>& module, int32_t format, int32_t ringBytes) {
  kssrender::Options options;
  options.format = format;
  options.mixVolume = kMusicMixVolume;
  options.seconds = kSongSeconds;
  options.ringBytes = ringBytes;
  Fnv1a64 hash;
  const auto sink = [&](const uint8_t* bytes, size_t count) { hash.Bytes(bytes, count); };
  kssrender::Result result;
  if (!kssrender::Render(module, options, sink, &result)) hash.I32(-1);
  hash.U32(static_cast<uint32_t>(result.frames));
  char name[48];
  if (ringBytes > 0) {
    std::snprintf(name, sizeof name, "song-format-%d-ring-%d", static_cast<int>(format),
                  static_cast<int>(ringBytes));
  } else {
    std::snprintf(name, sizeof name, "song-format-%d-plain", static_cast<int>(format));
  }
  PrintLine(name, hash);
}

void PrintSongs() {
  int32_t length = 0;
  uint8_t* bytes = LoadFileCopy("DTCHIP02.IT", &length);
  std::vector<uint8_t> module(bytes, bytes + (bytes != nullptr ? length : 0));
  delete[] bytes;
  for (int32_t format = KSS_FORMAT_8BIT_MONO; format <= KSS_FORMAT_16BIT_STEREO; ++format) {
    PrintSong(module, format, 0);
    PrintSong(module, format, ShowRingBytes(format));
  }
}

// ---------------------------------------------------------------------------------------------
// Teletype

// The screen as a frame draws it when the credits' text has changed: cleared, then typed again
// with the cursor as it stands at time t.
void PrintTeletype() {
  static TeletypeScreen teletype;  // as the show's: 256 x 256
  CreditsText credits;
  for (int32_t message = 0; message < kTimelineMessages; ++message) {
    const TimelineMessage& m = Timeline[message];
    const float end =
        m.startTime + static_cast<float>(std::strlen(m.text)) * kSecondsPerCharacter;
    AssembleCredits(credits, end);
    teletype.Print(nullptr, end);
    const uint8_t* pixels = teletype.Print(credits.current, end);
    Fnv1a64 hash;
    hash.I32(teletype.width);
    hash.I32(teletype.height);
    hash.I32(teletype.cursorColumn);
    hash.I32(teletype.cursorRow);
    hash.Bytes(pixels, static_cast<size_t>(teletype.width) * teletype.height * 4);
    char name[32];
    std::snprintf(name, sizeof name, "teletype-message-%d", static_cast<int>(message + 1));
    PrintLine(name, hash);
  }
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fputs("usage: emberbox-fingerprint\n", stderr);
    return 2;
  }
  PrintCaseTable();
  PrintFireSteps();
  PrintFontStrip();
  PrintSongs();
  PrintTeletype();
  return 0;
}
