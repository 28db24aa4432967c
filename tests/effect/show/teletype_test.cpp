// The teletype screen on the real font strip and beep: typing, wrapping, scrolling, characters
// outside the set, the cursor blink, and one beep per character as it appears, on a playing
// module's voices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect/teletype.h"
#include "effect/timeline.h"
#include "services/file_store.h"
#include "sound/api.h"
#include "sound/kss.h"

namespace {

constexpr float kCursorShown = 0.1f;   // in the first half of a blink period
constexpr float kCursorHidden = 0.3f;  // in the second half

class Teletype : public testing::Test {
 protected:
  // A cleared screen, with the cursor home and drawn as at time.
  void Reset(float time = kCursorHidden) { screen.Print(nullptr, time); }

  int32_t Index(char ch) const {
    return static_cast<int32_t>(std::strchr(kTeletypeCharacters, ch) - kTeletypeCharacters);
  }
  const uint8_t* ScreenPixel(int32_t x, int32_t y) const {
    return screen.screen + 4 * (y * 256 + x);
  }
  const uint8_t* FontPixel(int32_t glyph, int32_t x, int32_t y) const {
    return screen.font + 4 * (y * screen.fontWidth + glyph * screen.glyphWidth + x);
  }

  // Whether cell (column, row) holds exactly the glyph of ch, alpha included.
  bool CellHolds(int32_t column, int32_t row, char ch) const {
    for (int32_t y = 0; y < 32; ++y) {
      const uint8_t* at = ScreenPixel(column * 16, row * 32 + y);
      if (std::memcmp(at, FontPixel(Index(ch), 0, y), 16 * 4) != 0) return false;
    }
    return true;
  }
  bool CellIsZero(int32_t column, int32_t row) const {
    for (int32_t y = 0; y < 32; ++y) {
      const uint8_t* at = ScreenPixel(column * 16, row * 32 + y);
      for (int32_t i = 0; i < 16 * 4; ++i) {
        if (at[i] != 0) return false;
      }
    }
    return true;
  }
  void ExpectCursorAt(int32_t column, int32_t row) const {
    EXPECT_EQ(screen.cursorColumn, column);
    EXPECT_EQ(screen.cursorRow, row);
  }

  TeletypeScreen screen;
};

TEST_F(Teletype, InitialisesFromTheFontStripAndTheBeep) {
  Reset();
  EXPECT_EQ(screen.initialised, 1);
  EXPECT_EQ(screen.fontWidth, 1376);
  EXPECT_EQ(screen.fontHeight, 32);
  EXPECT_EQ(screen.glyphWidth, 16);
  EXPECT_EQ(screen.glyphHeight, 32);
  EXPECT_EQ(screen.columns, 16);
  EXPECT_EQ(screen.rows, 8);
  EXPECT_EQ(screen.beepLength, 1925);
  EXPECT_EQ(screen.beepRate, 22050);
  // Yellow glyphs become opaque, the black background transparent but for the faint ringing
  // that the strip's compression leaves around the strokes.
  const uint8_t* stroke = nullptr;
  int32_t transparent = 0;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const uint8_t* pixel = FontPixel(Index('E'), x, y);
      if (pixel[0] > 200 && pixel[1] > 200 && pixel[2] < 100) stroke = pixel;
      if (pixel[3] < 32) ++transparent;
    }
  }
  ASSERT_NE(stroke, nullptr);
  EXPECT_EQ(stroke[3], 255);
  EXPECT_GT(transparent, 16 * 32 / 2);
}

TEST_F(Teletype, TypesCharactersIntoCellsAndTheCursorAfterThem) {
  Reset();
  screen.Print("AB", kCursorShown);
  EXPECT_TRUE(CellHolds(0, 0, 'A'));
  EXPECT_TRUE(CellHolds(1, 0, 'B'));
  EXPECT_TRUE(CellHolds(2, 0, '\n'));  // the cursor block
  ExpectCursorAt(2, 0);
  EXPECT_TRUE(CellIsZero(3, 0));
}

TEST_F(Teletype, AFullLineWrapsWithoutALineBreak) {
  Reset();
  screen.Print("ABCDEFGHIJKLMNOP", kCursorShown);
  for (int32_t column = 0; column < 16; ++column) {
    EXPECT_TRUE(CellHolds(column, 0, "ABCDEFGHIJKLMNOP"[column])) << column;
  }
  ExpectCursorAt(0, 1);
  EXPECT_TRUE(CellHolds(0, 1, '\n'));
}

TEST_F(Teletype, ALineBreakWipesItsCellAndMovesDown) {
  screen.Print(nullptr, kCursorShown);
  ASSERT_TRUE(CellHolds(0, 0, '\n'));
  screen.Print("\n", kCursorHidden);
  EXPECT_TRUE(CellHolds(0, 0, ' '));
  ExpectCursorAt(0, 1);
}

TEST_F(Teletype, TheEighthLineBreakScrollsUpOneTextLine) {
  Reset();
  screen.Print("A\n\n\n\n\n\nB\n", kCursorHidden);  // seven breaks: B on the last row
  ASSERT_TRUE(CellHolds(0, 6, 'B'));
  ExpectCursorAt(0, 7);
  screen.Print("C\n", kCursorHidden);
  ExpectCursorAt(0, 7);
  EXPECT_TRUE(CellHolds(0, 0, ' '));  // row 1 moved up; the A went off the top
  EXPECT_TRUE(CellHolds(0, 5, 'B'));
  EXPECT_TRUE(CellHolds(0, 6, 'C'));
  // The bottom 32 rows were blanked; only the hidden cursor's blank cell is drawn there.
  EXPECT_TRUE(CellHolds(0, 7, ' '));
  for (int32_t column = 1; column < 16; ++column) EXPECT_TRUE(CellIsZero(column, 7)) << column;
}

TEST_F(Teletype, ACharacterOutsideTheSetLeavesItsCellButMovesTheCursor) {
  Reset();
  screen.Print("A!(B", kCursorHidden);
  EXPECT_TRUE(CellHolds(0, 0, 'A'));
  EXPECT_TRUE(CellIsZero(1, 0));
  EXPECT_TRUE(CellIsZero(2, 0));
  EXPECT_TRUE(CellHolds(3, 0, 'B'));
  ExpectCursorAt(4, 0);
}

TEST_F(Teletype, TheCursorShowsInTheFirstHalfOfEveryHalfSecond) {
  struct Case {
    float time;
    char cell;
  };
  for (Case c : {Case{0.1f, '\n'}, Case{0.3f, ' '}, Case{0.6f, '\n'}, Case{0.8f, ' '}}) {
    screen.Print(nullptr, c.time);
    EXPECT_TRUE(CellHolds(0, 0, c.cell)) << "time " << c.time;
  }
}

// The beeps land on a module's voices; the mixer is set up without an output driver and no
// tick is rendered, so no note takes a voice meanwhile.
class TeletypeBeeps : public Teletype {
 protected:
  void SetUp() override {
    KSS_MixerPreInit(300, 1, 2048);
    ASSERT_EQ(KSS_MixerSetup(KSS_FORMAT_16BIT_STEREO, 44100, 32), 1);
    const uint8_t* file = OpenFile("Files\\DTCHIP02.IT");
    ASSERT_NE(file, nullptr);
    module = KSS_LoadIT(file, GetFileSize("Files\\DTCHIP02.IT"), 0);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(KSS_PlayModule(module), 1);
  }

  // The beeps started since the last call, each on a voice of its own; their voices are freed
  // again, so that any number of them can be counted.
  int32_t TakeBeeps() {
    int32_t count = 0;
    for (int32_t i = 0; i < module->voiceCount; ++i) {
      KSSVoice& voice = module->voices[i];
      if (voice.state == 0) continue;
      EXPECT_EQ(voice.sampleData, screen.beep);
      EXPECT_EQ(voice.sampleLength, 1925);
      EXPECT_EQ(voice.frequency, 22050);
      EXPECT_EQ(voice.baseVolume, 10);
      EXPECT_EQ(voice.panOffset, 32);
      voice.state = 0;
      ++count;
    }
    return count;
  }

  // A redraw as the effect makes it: cleared, then the whole text typed again.
  void Redraw(const char* text) {
    screen.Print(nullptr, kCursorShown);
    screen.Print(text, kCursorShown);
  }

  KSSModule* module = nullptr;
};

TEST_F(TeletypeBeeps, EveryCharacterTypedOntoTheScreenBeepsLineBreaksAndUnknownsIncluded) {
  Reset();
  EXPECT_EQ(TakeBeeps(), 0) << "clearing the screen is silent";
  screen.Print("AB\n", kCursorShown);
  EXPECT_EQ(TakeBeeps(), 3);
  screen.Print("Music by\nRudd!\n\n", kCursorShown);  // typed on, without a clear
  EXPECT_EQ(TakeBeeps(), 16);
}

TEST_F(TeletypeBeeps, ARedrawBeepsOnlyForTheCharactersThatWereNotOnTheScreen) {
  struct Step {
    const char* text;
    int32_t beeps;
  };
  const Step steps[] = {
      {"Em", 2},          // a fresh screen: every character is new
      {"Emb", 1},         // one more character, one beep
      {"Emb", 0},         // a redraw that adds nothing is silent
      {"Emb\n!", 2},      // a line break and a character outside the set appear too
      {"Ex", 1},          // from where the text changed, what is typed is new
      {"", 0},
      {"Ex", 2},          // the screen was empty before this redraw
  };
  Reset();
  TakeBeeps();
  for (const Step& step : steps) {
    Redraw(step.text);
    EXPECT_EQ(TakeBeeps(), step.beeps) << "redraw of \"" << step.text << '"';
  }
  // The screen looks as if the text had been typed on a fresh one.
  EXPECT_TRUE(CellHolds(0, 0, 'E'));
  EXPECT_TRUE(CellHolds(1, 0, 'x'));
  ExpectCursorAt(2, 0);
}

// The whole credits timeline redrawn as the effect redraws it, at a fast frame rate (one new
// character per redraw) and a slow one (several at once): the text scrolls off the top long
// before its end, and every message beeps exactly as often as it has characters.
TEST_F(TeletypeBeeps, TheCreditsBeepOncePerCharacterAtAnyFrameRate) {
  int32_t characters = 0;
  for (int32_t i = 0; i < kTimelineMessages; ++i) {
    characters += static_cast<int32_t>(std::strlen(Timeline[i].text));
  }
  for (int32_t fps : {60, 3}) {
    screen = TeletypeScreen();  // each frame rate starts on a screen never typed on
    CreditsText credits;
    std::string shown;
    int32_t beeps = 0;
    for (int32_t frame = 0; frame <= 50 * fps; ++frame) {
      if (!AssembleCredits(credits, static_cast<float>(frame) / fps)) continue;
      Redraw(credits.current);
      const int32_t heard = TakeBeeps();
      ASSERT_EQ(std::string(credits.current).rfind(shown, 0), 0u) << "the credits only grow";
      EXPECT_EQ(heard, static_cast<int32_t>(std::strlen(credits.current) - shown.size()))
          << fps << " frames a second, frame " << frame;
      shown = credits.current;
      beeps += heard;
    }
    EXPECT_EQ(beeps, characters) << fps << " frames a second";
  }
}

}  // namespace
