// The teletype screen: a tiny character terminal drawn into an RGBA image. Text is typed into a
// grid of glyph cells cut from a font strip; a line break or a full line starts a new line, a
// full screen scrolls up by one text line, a block cursor blinks after the last character, and
// every character that appears starts a beep. Main thread only.
//
// The screen is redrawn by clearing it and typing the whole text again. A character that only
// comes back where the previous typing had already shown it stays silent: a terminal beeps as a
// character appears, not again for every character already on the screen, and a beep for each
// of them would pile hundreds of beeps onto the music's voices.
#pragma once

#include <cstdint>

// The glyph order of the font strip. The line break's cell holds the cursor block, the blank's
// cell is empty.
inline constexpr char kTeletypeCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-=\\_+|[]{};':\",./<>?`~\n ";
constexpr int32_t kTeletypeGlyphs = sizeof kTeletypeCharacters - 1;
static_assert(kTeletypeGlyphs == 86);

constexpr int32_t kTeletypeScreenPixels = 65536;  // the largest overlay, 256 x 256
constexpr int32_t kTeletypeBeepRate = 22050;      // Hz
constexpr int32_t kTeletypeBeepVolume = 10;       // 0..256
constexpr float kTeletypeBlinkPeriod = 0.5f;      // seconds; the cursor shows in its first half
// Characters of the typing since the last clear that the screen remembers, to know which of
// them it showed before; as long as the credits' text buffer. Characters past it always beep.
constexpr int32_t kTeletypeRememberedCharacters = 1024;

class TeletypeScreen {
 public:
  // Types text at the cursor, or with text null clears the screen and sends the cursor home;
  // then draws the cursor as it stands at time (seconds). Each typed character beeps, unless
  // the typing since the last clear repeats, up to and including it, what was typed before
  // that clear: then it was on the screen already. Returns the image, which stays the
  // screen's: width x height pixels, rows top to bottom, bytes red, green, blue,
  // alpha. The first call initialises the screen; its failures end the program.
  uint8_t* Print(const char* text, float time);

  void Initialise();
  // Copies the glyph of ch, all four bytes of each pixel, into cell (column, row); a character
  // outside the set draws nothing.
  void DrawGlyph(char ch, int32_t column, int32_t row);
  void Clear();
  // Moves every text line up by one and blanks the bottom line.
  void ScrollUp();

  int32_t initialised = 0;
  int32_t width = 256;        // pixels, the overlay's: set before the first Print
  int32_t height = 256;       // pixels; width x height at most kTeletypeScreenPixels
  uint8_t* screen = nullptr;  // kTeletypeScreenPixels x 4 bytes
  uint8_t* font = nullptr;    // fontWidth x fontHeight x 4 bytes, RGBA
  int32_t fontWidth = 0;      // pixels: 86 glyphs side by side
  int32_t fontHeight = 0;     // pixels
  int32_t glyphWidth = 0;     // pixels: fontWidth / 86
  int32_t glyphHeight = 0;    // pixels: fontHeight
  int32_t columns = 0;        // width / glyphWidth
  int32_t rows = 0;           // height / glyphHeight
  int32_t cursorColumn = 0;   // 0..columns-1: the next cell to type into
  int32_t cursorRow = 0;      // 0..rows-1
  uint8_t* beep = nullptr;    // signed 8-bit mono samples
  int32_t beepLength = 0;     // bytes
  int32_t beepRate = 0;       // Hz
  // What was typed since the last clear: typedLength characters, the first
  // min(typedLength, kTeletypeRememberedCharacters) of them kept in typed. Beyond typedLength
  // the buffer still holds the rest of the typing before that clear, shownLength in all.
  char typed[kTeletypeRememberedCharacters] = {};
  int32_t typedLength = 0;
  int32_t shownLength = 0;    // characters typed between the two last clears
  bool repeating = true;      // the typing since the last clear repeats the one before it

 private:
  void TypeCharacter(char ch);
  // Whether ch, typed next, is new to the screen; and remembers it.
  bool Appears(char ch);
  void DrawCursor(float time);
};
