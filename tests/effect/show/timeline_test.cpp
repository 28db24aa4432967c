// The credits timeline: which text is due when, and the camera's orbit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "effect/effect_loop.h"
#include "effect/timeline.h"

namespace {

// Checks the credits text that AssembleCredits builds for a given time, the limits that text must
// keep, and points on the camera's orbit. The strings spell out the expected messages apart from
// the Timeline table, so an accidental edit there shows as a mismatch. Repeated calls share one
// CreditsText, because the return value tells whether the text changed since the call before.
const std::string kMessage1 = "Emberbox...\n";
const std::string kMessage2 =
    "\nEffect by\nDravik/Korvo\nat Synod 2000\n\nMusic by\nRudd/Korvo\n\n";
const std::string kMessage3 =
    "\nCode/Art/Sound\nflogged from\n\"Umbra Nox\"\nby Korvo -\nTamsin, Rudd,\nOswin, "
    "Dravik.\n\n\n\n";
const std::string kMessage4 =
    std::string("Visit our\nwebsite at:\n") + kGroupWebAddress + "\n\n\n\n\n";
const std::string kMessage5 =
    "This is as\nexciting as\nit gets...\n\nPress escape\nnow...\n\n\n\n\n\n";

TEST(Credits, TheFirstFrameDiffersFromThePlaceholderEvenWithNothingDue) {
  CreditsText credits;
  EXPECT_TRUE(AssembleCredits(credits, 0.0f));
  EXPECT_STREQ(credits.current, "");
  // The placeholder is what makes even an empty text count as a change on the first call;
  // afterwards it sits in previous.
  EXPECT_STREQ(credits.previous, "a");
  EXPECT_FALSE(AssembleCredits(credits, 1.99f));
}

TEST(Credits, TextDueAtEachTime) {
  struct Case {
    float t;
    std::string text;
  };
  CreditsText credits;
  const std::string all = kMessage1 + kMessage2 + kMessage3 + kMessage4 + kMessage5;
  // Characters come 0.125 s apart, the first one step after its message starts: from 2.0, E is due
  // at 2.125 and m at 2.25, and the 12 characters of message 1 are complete at 2.0 + 12 * 0.125 =
  // 3.5.
  for (const Case& c : {Case{0.0f, ""}, Case{1.5f, ""}, Case{2.0f, ""}, Case{2.125f, "E"},
                        Case{2.24f, "E"}, Case{2.25f, "Em"}, Case{3.5f, kMessage1},
                        Case{5.125f, kMessage1 + "\n"}, Case{35.0f, kMessage1 + kMessage2 +
                                                                       kMessage3 + kMessage4},
                        Case{45.5f, all}, Case{100.0f, all}}) {
    AssembleCredits(credits, c.t);
    EXPECT_EQ(credits.current, c.text) << "t = " << c.t;
  }
}

TEST(Credits, OnceTheLastCharacterIsOutTheTextNeverChanges) {
  CreditsText credits;
  // One jump to 45.5 must catch up on everything, or the call at 46.0 would report a change.
  AssembleCredits(credits, 45.5f);
  EXPECT_FALSE(AssembleCredits(credits, 46.0f));
  EXPECT_FALSE(AssembleCredits(credits, 1000.0f));
}

TEST(Credits, EveryLineFitsTheTeletypesSixteenColumns) {
  for (const TimelineMessage& message : Timeline) {
    size_t column = 0;
    for (const char* ch = message.text; *ch; ++ch) {
      column = *ch == '\n' ? 0 : column + 1;
      EXPECT_LE(column, 15u) << message.text;  // 16 would wrap before the line break
    }
  }
}

TEST(AppendMessage, NeverWritesPastTheBuffer) {
  CreditsText credits;
  // Three bytes are left, the terminator included, so of the six characters only a and b fit.
  std::memset(credits.current, 'x', kCreditsTextSize - 3);
  credits.current[kCreditsTextSize - 3] = '\0';
  AppendMessage(credits, "abcdef", 0.125f, 0.0f, 100.0f);
  EXPECT_EQ(std::strlen(credits.current), size_t{kCreditsTextSize - 1});
  EXPECT_EQ(std::string(credits.current + kCreditsTextSize - 3), "ab");
}

void ExpectNear(const K3DVector& a, const K3DVector& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The points lie on a circle of radius 400 at height 0, at an angle of 90 + 40 sin t degrees: 400
// cos 130 is -257.115 and 400 sin 130 is 306.418.
TEST(CameraOrbit, StartsInFrontOfTheFireAndSwingsTo130Degrees) {
  ExpectNear(CameraOrbitPosition(0.0f), {0, 0, 400}, 1e-4f);
  // sin t = 1: 130 degrees.
  ExpectNear(CameraOrbitPosition(std::numbers::pi_v<float> / 2), {-257.115f, 0, 306.418f}, 0.01f);
  // sin t = -1: 50 degrees, the mirror image.
  ExpectNear(CameraOrbitPosition(-std::numbers::pi_v<float> / 2), {257.115f, 0, 306.418f}, 0.01f);
}

}  // namespace
