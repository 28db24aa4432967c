// The capture: the show's start-up without the dialog, then its frames one by one on frame
// time, each drawn offscreen by the engine's renderer and written out with its stretch of sound.
#pragma once

#include "tools/capture/options.h"

namespace capture {

// Writes OUTDIR/frame-NNNNN.png, OUTDIR/emberbox.wav and, with ffmpeg on the PATH,
// OUTDIR/emberbox.mp4, each under a temporary name first and renamed into place when complete.
// Returns the exit code: 0; 1 after a message on standard error when the run failed; 2 when
// OUTDIR cannot be used (not a folder, not empty without force, cannot be made), before
// anything is done. A failure inside the show's own code ends the process through its exit
// routine, with code 1.
int RunCapture(const Options& options);

}  // namespace capture
