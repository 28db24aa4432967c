// Runs openmpt123, the independent reference player, on a module image: its report and its
// rendering (44100 Hz, 16-bit stereo, nearest sample, no ramping, full separation, no gain,
// one pass).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct OpenmptRun {
  int exitCode = -1;
  std::string report;           // what openmpt123 wrote to standard error (verbose, so that
                                // the library's log lines are in it too)
  std::vector<int16_t> frames;  // left, right interleaved
};

// True when openmpt123 can be run here; tests skip themselves otherwise.
bool OpenmptAvailable();

// Writes image to a file named after tag in the test's temporary folder and renders it.
OpenmptRun RenderWithOpenmpt(const std::vector<uint8_t>& image, const std::string& tag);

// The value of a report line such as "Duration...: 00:51.200" ("" when absent).
std::string ReportField(const std::string& report, const std::string& key);

// Seconds of a "MM:SS.mmm" duration, -1 when it does not parse.
double DurationSeconds(const std::string& text);

}  // namespace reference
