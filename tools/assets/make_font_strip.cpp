// Makes the teletype's font strip: the 86 characters it can type, 16 x 32 pixels each, side by
// side in one row, yellow on black, as a binary PPM for cjpeg. The cell of the line break holds
// the cursor block and the cell of the blank stays black.
//
// Usage: make_font_strip FONT.ttf OUT.ppm
// FONT must carry a 16 x 32 bitmap strike (Terminus does), so no glyph is ever rasterised from
// outlines and the output is the same on every machine with the same font.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/tool-files/tool_files.h"

namespace {

// The teletype's glyph order: glyph i of the strip is the picture of character i.
const char kCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-=\\_+|[]{};':\",./<>?`~\n ";
constexpr int kGlyphCount = sizeof(kCharacters) - 1;
static_assert(kGlyphCount == 86);

constexpr int kCellWidth = 16;   // pixels
constexpr int kCellHeight = 32;  // pixels
constexpr int kStripWidth = kGlyphCount * kCellWidth;
const uint8_t kInk[3] = {255, 255, 0};  // yellow: the teletype derives alpha from red + green

struct Strip {
  std::vector<uint8_t> rgb = std::vector<uint8_t>(kStripWidth * kCellHeight * 3, 0);

  void SetPixel(int x, int y) { std::memcpy(&rgb[(y * kStripWidth + x) * 3], kInk, 3); }
};

bool SelectCellSizedStrike(FT_Face face) {
  for (int i = 0; i < face->num_fixed_sizes; i++) {
    const FT_Bitmap_Size& size = face->available_sizes[i];
    if (size.width == kCellWidth && size.height == kCellHeight) return FT_Select_Size(face, i) == 0;
  }
  return false;
}

void FillCell(Strip& strip, int cell) {
  for (int y = 0; y < kCellHeight; y++)
    for (int x = 0; x < kCellWidth; x++) strip.SetPixel(cell * kCellWidth + x, y);
}

// The strike's bitmaps are whole cells; anything else would need placing rules this tool does
// not have, so it refuses rather than guess.
bool DrawGlyph(FT_Face face, Strip& strip, int cell, char character) {
  if (FT_Load_Char(face, static_cast<unsigned char>(character),
                   FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
    return false;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width != kCellWidth ||
      bitmap.rows != kCellHeight || face->glyph->bitmap_left != 0) {
    std::fprintf(stderr, "make_font_strip: glyph '%c' is not a whole %dx%d cell\n", character,
                 kCellWidth, kCellHeight);
    return false;
  }
  for (int y = 0; y < kCellHeight; y++) {
    const uint8_t* row = bitmap.buffer + y * bitmap.pitch;
    for (int x = 0; x < kCellWidth; x++)
      if (row[x / 8] & (0x80 >> (x % 8))) strip.SetPixel(cell * kCellWidth + x, y);
  }
  return true;
}

bool DrawStrip(FT_Face face, Strip& strip) {
  for (int cell = 0; cell < kGlyphCount; cell++) {
    char character = kCharacters[cell];
    if (character == '\n') {
      FillCell(strip, cell);  // the cursor
    } else if (character != ' ' && !DrawGlyph(face, strip, cell, character)) {
      return false;
    }
  }
  return true;
}

bool WritePpm(const Strip& strip, const char* path) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", kStripWidth, kCellHeight);
  bool written = std::fwrite(strip.rgb.data(), 1, strip.rgb.size(), file) == strip.rgb.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  toolfiles::StartTool("make_font_strip", 1);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_font_strip FONT.ttf OUT.ppm\n");
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
    std::fprintf(stderr, "make_font_strip: cannot read the font %s\n", argv[1]);
    return 1;
  }
  if (!SelectCellSizedStrike(face)) {
    std::fprintf(stderr, "make_font_strip: %s has no %dx%d bitmap strike\n", argv[1], kCellWidth,
                 kCellHeight);
    return 1;
  }
  Strip strip;
  if (!DrawStrip(face, strip)) return 1;
  if (!WritePpm(strip, argv[2])) {
    std::fprintf(stderr, "make_font_strip: cannot write %s\n", argv[2]);
    return 1;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return 0;
}
