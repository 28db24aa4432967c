// emberbox-capture OUTDIR [--seconds S] [--fps F] [--size WxH] [--rate HZ] [--format 0..3]
//                         [--buffer-ms MS] [--force]
// Renders the show frame-exactly into pictures, sound and, with ffmpeg, a video.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/capture/capture.h"
#include "tools/capture/options.h"
#include "tools/tool-files/tool_files.h"

int main(int argc, char** argv) {
  toolfiles::StartTool("emberbox-capture", 1);  // out of memory is a run that failed
  // A command-line run reports the show's own fatal errors on standard error, not in a box.
  setenv("EMBERBOX_MESSAGES", "stderr", 1);
  capture::Options options;
  std::string error;
  switch (capture::ParseOptions(argc, argv, &options, &error)) {
    case capture::Parsed::kHelp:
      std::fputs(capture::kUsage, stdout);
      return 0;
    case capture::Parsed::kError:
      std::fprintf(stderr, "emberbox-capture: %s\n%s", error.c_str(), capture::kUsage);
      return 1;
    case capture::Parsed::kRun:
      break;
  }
  return capture::RunCapture(options);
}
