// Command-line parsing for the capture. Every value is checked against what the rest of the
// run can take: the sound output's rates and buffer lengths; at the longest, highest and widest
// (600 s x 100000 Hz x 4 bytes) the sound stays far within a WAV file's 32-bit length.
#include "tools/capture/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "tools/capture/schedule.h"
#include "tools/option-values/option_values.h"

namespace capture {

// Turns the argument list into an Options, or into a one-line reason why it cannot be used.
// ParseOptions walks the arguments once from left to right and stops at the first bad one. What
// begins with two dashes is tried as a flag by FlagOf and then as a name with a value by
// ParseOption; what remains is OUTDIR. Refusals go through Refuse, and main prints this usage text
// after them. The limits stand as plain text here and in ParseOption's messages, so a changed
// bound such as kMostFps must be changed in both as well.
const char kUsage[] =
    "usage: emberbox-capture OUTDIR [--seconds S] [--fps F] [--size WxH] [--rate HZ]\n"
    "                        [--format 0..3] [--buffer-ms MS] [--stretch] [--video-only]\n"
    "                        [--verbose] [--force]\n"
    "Renders the show frame by frame into OUTDIR: frame-00000.png, frame-00001.png, ...,\n"
    "the sound in step with them as emberbox.wav and, when ffmpeg and ffprobe are on the\n"
    "PATH, both as emberbox.mp4 (H.264 High, 4:2:0, CRF 18, AAC 192 kb/s). Two runs with the\n"
    "same options give the same files. OUTDIR is made when missing and must otherwise be\n"
    "empty. The JPEG decoder's report goes to OUTDIR/narration.txt.\n"
    "  --seconds S     length, at least one frame (default: the music once through)\n"
    "  --fps F         frames per second, 1..240 (default 60; 50 suits the fire, which\n"
    "                  steps 25 times a second: two frames a step)\n"
    "  --size WxH      picture size (default: the first display mode, 640x480 without one);\n"
    "                  another shape than 4:3 gets the show in a 4:3 middle, black beside it\n"
    "  --rate HZ       sound rate, 1024..100000 (default 44100)\n"
    "  --format F      0 8-bit mono, 1 16-bit mono, 2 8-bit stereo, 3 16-bit stereo (default)\n"
    "  --buffer-ms MS  sound buffer of the show's output, 200..10000 (default 200): sets the\n"
    "                  delay of the music's echo\n"
    "  --stretch       the show over the whole picture, whatever its shape\n"
    "  --video-only    the frames straight to ffmpeg: only emberbox.mp4, no pictures, no WAV\n"
    "  --verbose       the JPEG decoder's report on standard output instead\n"
    "  --force         write into an OUTDIR that is not empty, replacing files of the same names\n"
    "Exit status: 0 written, 1 bad arguments or a failed run, 2 OUTDIR cannot be used or\n"
    "--video-only without ffmpeg, before anything is done.\n";

namespace {

// "640x480": both sides 2..kLargestSide.
bool ParseSize(const char* text, int32_t* width, int32_t* height) {
  const char* cross = std::strchr(text, 'x');
  if (!cross) return false;
  const std::string first(text, cross);
  // The width is parsed first, so it may already be stored when the height is refused; that is why
  // a failed parse must not go on to use the Options.
  return ParseInteger(first.c_str(), 2, kLargestSide, width) &&
         ParseInteger(cross + 1, 2, kLargestSide, height);
}

// Gives the address of the field inside o for the caller to set, or null when the name is no flag
// and has to be handled as an option with a value.
bool* FlagOf(const std::string& name, Options* o) {
  if (name == "--force") return &o->force;
  if (name == "--stretch") return &o->stretch;
  if (name == "--video-only") return &o->videoOnly;
  if (name == "--verbose") return &o->verbose;
  return nullptr;
}

// A length that gives no whole frame of sound makes no picture: refused rather than an empty
// capture.
bool ShorterThanOneFrame(const Options& o) {
  // Zero seconds stands for the music's length and is let through. The test is on sound because
  // videoFrames rounds up: 0.01 s at 60 fps and 44100 Hz is 441 sound frames, still one picture
  // there, but 441 x 60 = 26460 is below 44100 and is refused. 735 sound frames, exactly one
  // picture's worth, pass.
  return o.seconds > 0 && MakeSchedule(o.seconds, o.fps, o.rate).soundFrames * o.fps < o.rate;
}

// Returning kError lets a caller store the reason and leave in one statement.
Parsed Refuse(std::string* error, std::string text) {
  *error = std::move(text);
  return Parsed::kError;
}

// One "--name value" pair: kError when the name is unknown or the value out of range.
Parsed ParseOption(const std::string& name, const char* value, Options* o, std::string* error) {
  bool good = false;
  const char* range = "";
  if (name == "--seconds") {
    good = ParseSeconds(value, kLongestCapture, &o->seconds);
    range = "a number of seconds above 0, at most 600";
  } else if (name == "--fps") {
    good = ParseInteger(value, 1, kMostFps, &o->fps);
    range = "1..240";
  } else if (name == "--size") {
    good = ParseSize(value, &o->width, &o->height);
    range = "WxH, each side 2..4096";
  } else if (name == "--rate") {
    good = ParseInteger(value, 1024, 100000, &o->rate);
    range = "1024..100000";
  } else if (name == "--format") {
    good = ParseInteger(value, 0, 3, &o->format);
    range = "0..3";
  } else if (name == "--buffer-ms") {
    good = ParseInteger(value, 200, 10000, &o->bufferMs);
    range = "200..10000";
  } else {
    return Refuse(error, "unknown option " + name);
  }
  // For "--fps 0" the reason reads "--fps 0: expected 1..240".
  if (!good) return Refuse(error, name + " " + value + ": expected " + range);
  return Parsed::kRun;
}

}  // namespace

// Starts from the defaults, so nothing set in options beforehand survives. A repeated option
// overwrites the earlier value, while a second OUTDIR is refused.
Parsed ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  *options = Options{};
  bool haveOutDir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") return Parsed::kHelp;
    if (argument.rfind("--", 0) == 0) {
      std::string name;
      const char* value = SplitOption(argv[i], &name);
      // Flags are looked up before a value is fetched, so "--force out" leaves "out" to be read as
      // OUTDIR.
      if (bool* flag = FlagOf(name, options)) {
        if (value) return Refuse(error, name + " takes no value");
        *flag = true;
        continue;
      }
      if (!value) {
        if (i + 1 >= argc) return Refuse(error, argument + " needs a value");
        // Takes the next argument whatever it looks like, and the increment keeps the loop from
        // reading it again.
        value = argv[++i];
      }
      if (ParseOption(name, value, options, error) != Parsed::kRun) return Parsed::kError;
      continue;
    }
    if (haveOutDir) return Refuse(error, "only one OUTDIR, not also " + argument);
    if (argument.empty()) return Refuse(error, "OUTDIR is empty");
    options->outDir = argument;
    haveOutDir = true;
  }
  if (!haveOutDir) return Refuse(error, "no OUTDIR given");
  // Has to wait until the loop is done: the answer depends on seconds, fps and rate together, and
  // these may come in any order.
  if (ShorterThanOneFrame(*options)) {
    char text[96];
    std::snprintf(text, sizeof text, "--seconds %g: shorter than one frame at %d frames a second",
                  options->seconds, static_cast<int>(options->fps));
    return Refuse(error, text);
  }
  return Parsed::kRun;
}

}  // namespace capture
