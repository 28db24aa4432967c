// The capture: the show's start-up without the dialog, then its frames one by one on frame
// time, each drawn offscreen by the engine's renderer and written out with its stretch of sound.
#pragma once

#include "tools/capture/options.h"

namespace capture {

// Writes OUTDIR/frame-NNNNN.png, OUTDIR/emberbox.wav and, with ffmpeg on the PATH,
// OUTDIR/emberbox.mp4. Returns the exit code: 0, or 1 after a message on standard error. A
// failure inside the show's own code ends the process through its exit routine, with code 1.
int RunCapture(const Options& options);

}  // namespace capture
