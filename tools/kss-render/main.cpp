// kss-render IN.it OUT.wav [--seconds S] [--rate HZ] [--format 0..3] [--voices N]
//                          [--mix-volume V] [--ring BYTES]
// kss-render IN.it --null [options]
// Writes exactly what the sound system's mixer produces for the module as a WAV file: by
// default 44100 Hz 16-bit stereo, 32 voices, the module's own mix volume, until the song first
// restarts at its end marker (at most 10 minutes). The same input and options always give the
// same bytes. OUT appears only once it is complete; until then a file of that name stays as it
// was. With --null the sound is rendered and thrown away, so that the renderer can be timed as
// a whole process without any file output. Exit codes: 0 written; 1 a usage error or the sound
// system refused (its "[KSS] ..." text on standard error); 2 IN or OUT could not be used (the
// reason on standard error); 3 out of memory.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/kss.h"
#include "tools/kss-render/wav_render.h"
#include "tools/option-values/option_values.h"
#include "tools/tool-files/tool_files.h"

namespace {

constexpr int32_t kParameterOutOfRange = 37;
constexpr int kFileTrouble = 2;  // exit code
constexpr int kOutOfMemory = 3;  // exit code
// Larger than any module the loader's 32-bit offsets and the tracker's limits allow for.
constexpr size_t kLargestModule = 64 * toolfiles::kMiB;

const char kUsage[] =
    "usage: kss-render IN.it OUT.wav [--seconds S] [--rate HZ] [--format 0..3] [--voices N]\n"
    "                  [--mix-volume V] [--ring BYTES]\n"
    "       kss-render IN.it --null [options]\n"
    "Renders an Impulse Tracker module to a WAV file with the KSS mixer.\n"
    "  --seconds S      render S seconds (default: until the song restarts, at most 600)\n"
    "  --rate HZ        mix rate, 1000..192000 (default 44100)\n"
    "  --format F       0 8-bit mono, 1 16-bit mono, 2 8-bit stereo, 3 16-bit stereo (default)\n"
    "  --voices N       mixer voices, 1..256 (default 32)\n"
    "  --mix-volume V   0..128 in place of the module's own mix volume\n"
    "  --ring BYTES     mix through a looping buffer of that size, as an output driver does,\n"
    "                   so that the feedback echo sounds as through that driver (default: none)\n"
    "  --null           render and discard the sound: no output file, nothing printed but errors\n"
    "Exit status: 0 written, 1 bad arguments or a module the sound system refuses,\n"
    "2 IN or OUT cannot be used (IN must be a regular file of at most 64 MiB, OUT not IN),\n"
    "3 out of memory.\n";

int Fail(int32_t code) {
  const char* text = code >= 0 && code < KSS_ERROR_CODES ? KSS_ErrorText[code] : "";
  if (*text != '\0') {
    std::fprintf(stderr, "%s\n", text);
  } else {  // codes the table has no text for, such as a malformed module's
    std::fprintf(stderr, "[KSS] error %d\n", code);
  }
  return 1;
}

struct Arguments {
  const char* input = nullptr;
  const char* output = nullptr;  // null with --null
  bool discard = false;
  kssrender::Options options;
};

// Returns 0 on success, else the exit code (after printing the reason).
int ParseArguments(int argc, char** argv, Arguments* arguments) {
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0 && std::strcmp(argv[i], "-h") != 0) {
      files.push_back(argv[i]);
      continue;
    }
    std::string flag;
    const char* value = SplitOption(argv[i], &flag);
    if (flag == "--help" || flag == "-h" || flag == "--null") {
      if (value) {
        std::fprintf(stderr, "kss-render: %s takes no value\n%s", flag.c_str(), kUsage);
        return 1;
      }
      if (flag == "--null") {
        arguments->discard = true;
        continue;
      }
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (!value) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kss-render: %s needs a value\n%s", argv[i], kUsage);
        return 1;
      }
      value = argv[++i];
    }
    kssrender::Options& o = arguments->options;
    bool good = false;
    if (flag == "--seconds") {
      good = ParseSeconds(value, 24 * 3600, &o.seconds);
    } else if (flag == "--rate") {
      good = ParseInteger(value, 1000, 192000, &o.rate);
    } else if (flag == "--format") {
      good = ParseInteger(value, 0, 3, &o.format);
    } else if (flag == "--voices") {
      good = ParseInteger(value, 1, 256, &o.voices);
    } else if (flag == "--mix-volume") {
      good = ParseInteger(value, 0, 128, &o.mixVolume);
    } else if (flag == "--ring") {
      good = ParseInteger(value, 8, 1 << 24, &o.ringBytes);
    } else {
      std::fprintf(stderr, "kss-render: unknown option %s\n%s", flag.c_str(), kUsage);
      return 1;
    }
    if (!good) return Fail(kParameterOutOfRange);
  }
  if (files.size() != (arguments->discard ? 1u : 2u)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // A WAV file counts its data in 32 bits; a length asked for holds at least one sample.
  const kssrender::Options& o = arguments->options;
  if (!arguments->discard &&
      o.seconds * o.rate * kssrender::FrameBytes(o.format) > 0xFFFFFFFFu - 44) {
    return Fail(kParameterOutOfRange);
  }
  if (o.seconds > 0 && o.seconds * o.rate < 1) return Fail(kParameterOutOfRange);
  arguments->input = files[0];
  arguments->output = arguments->discard ? nullptr : files[1];
  return 0;
}

int FailFile(const std::string& reason) {
  std::fprintf(stderr, "kss-render: %s\n", reason.c_str());
  return kFileTrouble;
}

// The header goes in first with no length and again with the real one once the length is
// known; the file is OUT only after that.
bool WriteHeader(toolfiles::Output* out, int64_t frames, const kssrender::Options& options) {
  const std::vector<uint8_t> header = kssrender::WavHeader(frames, options.rate, options.format);
  if (frames > 0 && out->writeError == 0 && std::fseek(out->file, 0, SEEK_SET) != 0) {
    out->writeError = errno;
  }
  return toolfiles::Write(out, header.data(), header.size());
}

}  // namespace

int main(int argc, char** argv) {
  toolfiles::StartTool("kss-render", kOutOfMemory);
  Arguments arguments;
  if (int code = ParseArguments(argc, argv, &arguments)) return code;
  const kssrender::Options& options = arguments.options;
  // Rendering into the input would destroy the module it reads.
  if (arguments.output && toolfiles::SameFile(arguments.input, arguments.output)) {
    return FailFile("cannot write '" + std::string(arguments.output) + "': it is the input file");
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!toolfiles::ReadInput(arguments.input, kLargestModule, &image, &error)) {
    return FailFile(error);
  }
  if (arguments.discard) {
    kssrender::Result result;
    const auto discard = [](const uint8_t*, size_t) {};
    return kssrender::Render(image, options, discard, &result) ? 0 : Fail(KSS_LastError);
  }
  toolfiles::Output out;
  if (!toolfiles::BeginOutput(arguments.output, &out, &error)) return FailFile(error);

  WriteHeader(&out, 0, options);
  const auto sink = [&](const uint8_t* bytes, size_t count) {
    toolfiles::Write(&out, bytes, count);
  };
  const bool terminal = isatty(STDERR_FILENO) == 1;
  const auto progress = [&](int64_t frames) {
    std::fprintf(stderr, "\rkss-render: %.1f s", static_cast<double>(frames) / options.rate);
  };
  kssrender::Result result;
  if (!kssrender::Render(image, options, sink, &result,
                         terminal ? progress : kssrender::Progress())) {
    toolfiles::AbandonOutput(&out);
    return Fail(KSS_LastError);
  }
  if (result.frames > 0) WriteHeader(&out, result.frames, options);
  const bool written = toolfiles::FinishOutput(&out, &error);
  if (terminal && written)
    std::fprintf(stderr, "\rkss-render: %.3f s written\n", double(result.frames) / options.rate);
  if (terminal && !written) std::fputc('\n', stderr);
  if (!written) return FailFile(error);
  return 0;
}
