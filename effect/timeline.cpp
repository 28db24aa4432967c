// The five credits messages and their assembly into the frame's text.
#include "effect/timeline.h"

#include <array>
#include <cstring>
#include <string_view>

#include "effect/teletype.h"

namespace {

// The fourth message is built at compile time around the web address.
template <size_t... Sizes>
constexpr auto Join(const char (&... parts)[Sizes]) {
  std::array<char, (Sizes + ... + 0) - sizeof...(Sizes) + 1> joined{};
  size_t at = 0;
  for (std::string_view part : {std::string_view(parts, Sizes - 1)...}) {
    for (char ch : part) joined[at++] = ch;
  }
  return joined;
}

constexpr auto kWebsiteMessage = Join("Visit our\nwebsite at:\n", kGroupWebAddress, "\n\n\n\n\n");

// Sixteen characters would fill the line and make the teletype wrap before the line break
// that follows, leaving an empty line behind.
// Searched by index: GCC's undefined-behaviour checks make string_view::find, which compares
// pointers with null, unusable in a constant expression.
constexpr bool IsTeletypeCharacter(char ch) {
  for (int32_t i = 0; i < kTeletypeGlyphs; ++i) {
    if (kTeletypeCharacters[i] == ch) return true;
  }
  return false;
}

constexpr bool FitsOneTeletypeLine(std::string_view address) {
  if (address.empty() || address.size() > 15) return false;
  for (char ch : address) {
    if (ch == '\n' || !IsTeletypeCharacter(ch)) return false;
  }
  return true;
}
static_assert(FitsOneTeletypeLine(kGroupWebAddress),
              "the web address must fit one teletype line and use only its characters");

}  // namespace

const TimelineMessage Timeline[kTimelineMessages] = {
    {2, "Emberbox...\n"},
    {5, "\nEffect by\nDravik/Korvo\nat Synod 2000\n\nMusic by\nRudd/Korvo\n\n"},
    {17,
     "\nCode/Art/Sound\nflogged from\n\"Umbra Nox\"\nby Korvo -\nTamsin, Rudd,\nOswin, "
     "Dravik.\n\n\n\n"},
    {30, kWebsiteMessage.data()},
    {38, "This is as\nexciting as\nit gets...\n\nPress escape\nnow...\n\n\n\n\n\n"},
};

void AppendMessage(CreditsText& credits, const char* text, float secondsPerChar,
                   float startTime, float t) {
  const float due = (t - startTime) / secondsPerChar;
  if (due < 0) return;
  // Compared in float: a time far in the future gives "all of it" without an integer overflow.
  const size_t length = std::strlen(text);
  const size_t wanted = due < static_cast<float>(length) ? static_cast<size_t>(due) : length;
  char* current = credits.current;
  const size_t used = std::strlen(current);
  const size_t room = kCreditsTextSize - 1 - used;
  const size_t count = wanted < room ? wanted : room;
  std::memcpy(current + used, text, count);
  current[used + count] = '\0';
}

bool AssembleCredits(CreditsText& credits, float t) {
  std::memcpy(credits.previous, credits.current, kCreditsTextSize);
  credits.current[0] = '\0';
  for (const TimelineMessage& message : Timeline) {
    AppendMessage(credits, message.text, kSecondsPerCharacter, message.startTime, t);
  }
  return std::strcmp(credits.current, credits.previous) != 0;
}
