// The teletype screen: initialisation through the file store, typing with wrap and scroll, the
// beep per appearing character and the blinking cursor.
#include "effect/teletype.h"

#include <cmath>
#include <cstring>
#include <new>

#include "services/exit.h"
#include "services/file_store.h"
#include "jpeg/jpeg.h"
#include "sound/kss.h"

namespace {

constexpr int32_t kBytesPerPixel = 4;
constexpr char kLineBreak = '\n';
constexpr char kBlank = ' ';
constexpr char kCursor = kLineBreak;  // the line break's cell holds the cursor block

// Index of ch in the character set, or -1. The set's terminating zero is not a character.
int32_t GlyphIndex(char ch) {
  const void* found = std::memchr(kTeletypeCharacters, ch, kTeletypeGlyphs);
  if (!found) return -1;
  return static_cast<int32_t>(static_cast<const char*>(found) - kTeletypeCharacters);
}

// RGB to RGBA; the glyph colour's red and green give the alpha, so a yellow-on-black strip
// turns into opaque yellow glyphs on a transparent background.
void ConvertFont(const RgbImage& image, uint8_t* rgba) {
  const int32_t pixels = image.width * image.height;
  for (int32_t i = 0; i < pixels; ++i) {
    const uint8_t* rgb = image.pixels + 3 * i;
    uint8_t* out = rgba + kBytesPerPixel * i;
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
    const int32_t alpha = rgb[0] + rgb[1];
    out[3] = static_cast<uint8_t>(alpha < 255 ? alpha : 255);
  }
}

// The cells must lie inside the screen: a strip too narrow for 86 glyphs, or with glyphs too
// big for one cell of the overlay, would have every copy miss the screen's bounds.
bool GlyphsFitTheScreen(int32_t glyphWidth, int32_t glyphHeight, int32_t width,
                        int32_t height) {
  return glyphWidth > 0 && glyphHeight > 0 && glyphWidth <= width && glyphHeight <= height;
}

}  // namespace

void TeletypeScreen::Initialise() {
  screen = new (std::nothrow) uint8_t[kTeletypeScreenPixels * kBytesPerPixel];
  if (!screen) ExitApplication("TeletypeScreen malloc failed");
  Clear();

  beepRate = kTeletypeBeepRate;
  beep = LoadFileCopy("Beep.pcm", &beepLength);
  if (!beep) ExitApplication("Could not load teletype sound effect");

  RgbImage* image = LoadImage("SystemFont.jpg");
  if (!image || !image->pixels) ExitApplication("Could not load font TGA");
  fontWidth = image->width;
  fontHeight = image->height;
  glyphWidth = static_cast<int32_t>(static_cast<uint32_t>(fontWidth) / kTeletypeGlyphs);
  glyphHeight = fontHeight;
  if (!GlyphsFitTheScreen(glyphWidth, glyphHeight, width, height)) {
    ExitApplication("Could not load font TGA");
  }

  font = new (std::nothrow) uint8_t[static_cast<size_t>(fontWidth) * fontHeight * kBytesPerPixel];
  if (!font) ExitApplication("Could not allocate memory for teletype font data");
  ConvertFont(*image, font);
  delete image;

  cursorColumn = 0;
  cursorRow = 0;
  columns = width / glyphWidth;
  rows = height / glyphHeight;
}

void TeletypeScreen::DrawGlyph(char ch, int32_t column, int32_t row) {
  const int32_t index = GlyphIndex(ch);
  if (index < 0) return;
  const size_t rowBytes = static_cast<size_t>(glyphWidth) * kBytesPerPixel;
  for (int32_t line = 0; line < glyphHeight; ++line) {
    const size_t from = (static_cast<size_t>(line) * fontWidth + index * glyphWidth) *
                        kBytesPerPixel;
    const size_t to = (static_cast<size_t>(row * glyphHeight + line) * width +
                       column * glyphWidth) * kBytesPerPixel;
    std::memcpy(screen + to, font + from, rowBytes);
  }
}

void TeletypeScreen::Clear() { std::memset(screen, 0, kTeletypeScreenPixels * kBytesPerPixel); }

void TeletypeScreen::ScrollUp() {
  const size_t lineBytes = static_cast<size_t>(width) * kBytesPerPixel;
  const size_t textLineBytes = lineBytes * glyphHeight;
  const size_t keptBytes = lineBytes * (height - glyphHeight);
  std::memmove(screen, screen + textLineBytes, keptBytes);
  std::memset(screen + keptBytes, 0, textLineBytes);
}

bool TeletypeScreen::Appears(char ch) {
  const int32_t at = typedLength++;
  if (at >= kTeletypeRememberedCharacters) return true;
  repeating = repeating && at < shownLength && typed[at] == ch;
  typed[at] = ch;
  return !repeating;
}

void TeletypeScreen::TypeCharacter(char ch) {
  // A character beeps as it appears, line breaks and characters outside the set too; each
  // beep takes a voice of its own.
  if (Appears(ch)) KSS_PlaySample(beep, 8, beepLength, beepRate, kTeletypeBeepVolume, 0);
  const bool lineBreak = ch == kLineBreak;
  if (lineBreak) {
    DrawGlyph(kBlank, cursorColumn, cursorRow);  // wipes the cursor from the cell
  } else {
    DrawGlyph(ch, cursorColumn, cursorRow);
    ++cursorColumn;
  }
  if (cursorColumn >= columns || lineBreak) {
    cursorColumn = 0;
    ++cursorRow;
    if (cursorRow >= rows) {
      ScrollUp();
      --cursorRow;
    }
  }
}

void TeletypeScreen::DrawCursor(float time) {
  const float phase = time / kTeletypeBlinkPeriod;
  const bool shown = phase - std::trunc(phase) < 0.5f;
  DrawGlyph(shown ? kCursor : kBlank, cursorColumn, cursorRow);
}

uint8_t* TeletypeScreen::Print(const char* text, float time) {
  if (!initialised) {
    Initialise();
    initialised = 1;
  }
  if (!text) {
    Clear();
    cursorColumn = 0;
    cursorRow = 0;
    shownLength = typedLength;
    typedLength = 0;
    repeating = true;
  } else {
    for (const char* ch = text; *ch; ++ch) TypeCharacter(*ch);
  }
  DrawCursor(time);
  return screen;
}
