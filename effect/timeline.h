// The credits timeline: five messages, each typed at eight characters per second from its own
// start time, assembled into the text that should be visible at a given effect time.
#pragma once

#include <cstdint>

constexpr int32_t kCreditsTextSize = 1024;  // bytes of each text buffer, terminator included
constexpr float kSecondsPerCharacter = 0.125f;

// The group's web address, typed on a line of its own in the fourth message. At most 15
// characters, all of them in the teletype's character set, so that it stays on one line.
inline constexpr char kGroupWebAddress[] = "korvo.example";

struct TimelineMessage {
  float startTime;  // seconds of effect time
  const char* text;
};
constexpr int32_t kTimelineMessages = 5;
extern const TimelineMessage Timeline[kTimelineMessages];

// The credits text of the current frame and of the one before. The current one starts as the
// one-character placeholder "a", which differs from every real text and so has the first
// frame draw the teletype screen.
struct CreditsText {
  char current[kCreditsTextSize] = "a";
  char previous[kCreditsTextSize] = "";
};

// Appends to the current text the characters of text due at time t: truncate((t - startTime)
// / secondsPerChar), none before startTime, at most the whole text (and what the buffer
// holds).
void AppendMessage(CreditsText& credits, const char* text, float secondsPerChar,
                   float startTime, float t);

// Moves the current text to the previous one and assembles the text due at t from the five
// messages. Returns whether it differs from the previous frame's.
bool AssembleCredits(CreditsText& credits, float t);
