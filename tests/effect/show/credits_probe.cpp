// Prints the credits timeline and the text due at each time given on the command line, as one
// JSON object, for the end-to-end checks that need to know what the screen should show:
//   {"messages": [[start, text], ...], "at": [text, ...]}
#include <cstdio>
#include <cstdlib>

#include "effect/timeline.h"

static void PrintString(const char* text) {
  std::putchar('"');
  for (const char* ch = text; *ch; ++ch) {
    if (*ch == '"' || *ch == '\\') {
      std::printf("\\%c", *ch);
    } else if (*ch == '\n') {
      std::fputs("\\n", stdout);
    } else {
      std::putchar(*ch);
    }
  }
  std::putchar('"');
}

int main(int argc, char** argv) {
  std::fputs("{\"messages\": [", stdout);
  for (int32_t i = 0; i < kTimelineMessages; ++i) {
    std::printf("%s[%g, ", i ? ", " : "", Timeline[i].startTime);
    PrintString(Timeline[i].text);
    std::putchar(']');
  }
  std::fputs("], \"at\": [", stdout);
  CreditsText credits;
  for (int i = 1; i < argc; ++i) {
    AssembleCredits(credits, static_cast<float>(std::atof(argv[i])));
    if (i > 1) std::fputs(", ", stdout);
    PrintString(credits.current);
  }
  std::fputs("]}\n", stdout);
  return 0;
}
