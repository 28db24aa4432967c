// The toolkit-free half of the render window that the SDL and page backends share: UTF-8 text
// into characters, key-downs into the characters they imply, and the timer table on a clock
// driven by hand.
#include <gtest/gtest.h>

#include "platform/window_loop.h"
#include "platform/window_messages.h"

namespace {

struct CodePointCase {
  const char* text;
  uint32_t code;
  int32_t length;
  bool whole;
};

TEST(WindowLoop, ReadsOneCodePointAndSaysWhetherItWasWhole) {
  const CodePointCase cases[] = {
      {"a", 'a', 1, true},
      {"\xC3\xA9x", 0xE9, 2, true},             // é, then the next character
      {"\xE2\x82\xAC", 0x20AC, 3, true},        // €
      {"\xF0\x9F\x94\xA5", 0x1F525, 4, true},   // four bytes
      {"\xE2\x82", 0x82, 2, false},             // cut short by the end: the bits read so far
      {"\xC3x", 0x03, 1, false},                // cut short by a plain byte, which comes next
      {"\x80", 0x80, 1, true},                  // a stray continuation byte stands for itself
  };
  for (const CodePointCase& c : cases) {
    uint32_t code = 0;
    bool whole = !c.whole;
    EXPECT_EQ(PlatformReadCodePoint(c.text, &code, &whole), c.length) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(whole, c.whole) << c.text;
  }
}

TEST(WindowLoop, OnlyTheControlKeysTypeTheirOwnCharacter) {
  PlatformMessage character{};
  for (uint32_t key : {PLATFORM_KEY_BACKSPACE, PLATFORM_KEY_TAB, PLATFORM_KEY_RETURN,
                       PLATFORM_KEY_ESCAPE}) {
    PlatformMessage down = PlatformKeyDownMessage(nullptr, key, true);
    EXPECT_EQ(down.lParam, (intptr_t{1} << 30) | 1);
    ASSERT_TRUE(PlatformCharacterOfKey(&down, &character)) << key;
    EXPECT_EQ(character.message, PLATFORM_WM_CHAR);
    EXPECT_EQ(character.wParam, key);
    EXPECT_EQ(character.lParam, down.lParam);
  }
  PlatformMessage letter = PlatformKeyDownMessage(nullptr, 'A', false);
  EXPECT_EQ(letter.lParam, 1);
  EXPECT_FALSE(PlatformCharacterOfKey(&letter, &character));
  PlatformMessage typed{nullptr, PLATFORM_WM_CHAR, PLATFORM_KEY_ESCAPE, 1};
  EXPECT_FALSE(PlatformCharacterOfKey(&typed, &character));
}

void Tick(PlatformWindow*, uintptr_t) {}

TEST(WindowLoop, TimersFallDueOnceAndStartAgainFromWhenTheyWereTaken) {
  PlatformWindowTimers timers{};
  PlatformMessage message{};
  double waitMs = 0;
  EXPECT_EQ(PlatformTakeDueWindowTimer(&timers, nullptr, 0, &message, &waitMs), 0);
  EXPECT_EQ(waitMs, -1) << "no timer runs";
  ASSERT_EQ(PlatformStartWindowTimer(&timers, 7, 100, Tick, 1000), 1);
  ASSERT_EQ(PlatformStartWindowTimer(&timers, 8, 1, Tick, 1000), 1);  // stretched to 10 ms
  EXPECT_EQ(PlatformTakeDueWindowTimer(&timers, nullptr, 1004, &message, &waitMs), 0);
  EXPECT_EQ(waitMs, 6);
  // Found late, timer 8 is delivered once and starts again from then.
  ASSERT_EQ(PlatformTakeDueWindowTimer(&timers, nullptr, 1095, &message, nullptr), 1);
  EXPECT_EQ(message.message, PLATFORM_WM_TIMER);
  EXPECT_EQ(message.wParam, 8u);
  EXPECT_EQ(message.lParam, reinterpret_cast<intptr_t>(&Tick));
  EXPECT_EQ(PlatformTakeDueWindowTimer(&timers, nullptr, 1095, &message, &waitMs), 0);
  EXPECT_EQ(waitMs, 5) << "timer 7, due at 1100";
  EXPECT_EQ(PlatformStopWindowTimer(&timers, 7), 1);
  EXPECT_EQ(PlatformStopWindowTimer(&timers, 7), 0);
  EXPECT_EQ(PlatformTakeDueWindowTimer(&timers, nullptr, 1100, &message, &waitMs), 0);
  EXPECT_EQ(waitMs, 5) << "timer 8, due at 1105";
  for (uintptr_t id = 100; id < 100 + kPlatformMaxWindowTimers - 1; id++) {
    EXPECT_EQ(PlatformStartWindowTimer(&timers, id, 50, Tick, 0), 1);
  }
  EXPECT_EQ(PlatformStartWindowTimer(&timers, 200, 50, Tick, 0), 0) << "every slot taken";
  EXPECT_EQ(PlatformStartWindowTimer(&timers, 8, 50, Tick, 0), 1) << "a running one restarts";
}

}  // namespace
