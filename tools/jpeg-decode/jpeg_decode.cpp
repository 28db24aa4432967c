// jpeg-decode: decodes a JPEG file with our decoder and writes the image as a binary PPM.
//
// The decoder's narration goes to standard output exactly as the program's default writer
// prints it. OUT appears only once it is complete; until then a file of that name stays as it
// was. Exit codes: 0 decoded and written, 1 the decoder refused the file (nothing is written),
// 2 a usage, reading or writing problem (reported on standard error), 3 out of memory.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"
#include "tools/tool-files/tool_files.h"

namespace {

constexpr int kDecoded = 0;
constexpr int kRefused = 1;
constexpr int kTrouble = 2;
constexpr int kOutOfMemory = 3;
// Far beyond any baseline image the decoder's 16-bit sizes make sense for.
constexpr size_t kLargestJpeg = 64 * toolfiles::kMiB;

void PrintUsage(FILE* stream) {
  std::fputs(
      "usage: jpeg-decode IN.jpg OUT.ppm\n"
      "Decodes a baseline JFIF file (three components, one interleaved scan) and writes it\n"
      "as a binary PPM (P6). The decoder's narration goes to standard output.\n"
      "Exit status: 0 decoded, 1 the decoder refused the file (no output is written),\n"
      "2 bad arguments or a file that cannot be read or written (IN must be a regular file\n"
      "of at most 64 MiB; OUT must not be IN and is replaced only once it is complete),\n"
      "3 out of memory.\n",
      stream);
}

// Reads the whole file into bytes; false (with the reason on standard error) if it cannot.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  std::string error;
  if (toolfiles::ReadInput(path, kLargestJpeg, bytes, &error)) return true;
  std::fprintf(stderr, "jpeg-decode: %s\n", error.c_str());
  return false;
}

// Checked before decoding, so that a refused OUT costs no narration.
bool BeginPpm(const char* path, toolfiles::Output* out) {
  std::string error;
  if (toolfiles::BeginOutput(path, out, &error)) return true;
  std::fprintf(stderr, "jpeg-decode: %s\n", error.c_str());
  return false;
}

bool WritePpm(toolfiles::Output* out, const RgbImage& image) {
  char header[64];
  const int length = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", image.width,
                                   image.height);
  const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3u;
  toolfiles::Write(out, header, static_cast<size_t>(length));
  toolfiles::Write(out, image.pixels, bytes);
  std::string error;
  if (toolfiles::FinishOutput(out, &error)) return true;
  std::fprintf(stderr, "jpeg-decode: %s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  toolfiles::StartTool("jpeg-decode", kOutOfMemory);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return kDecoded;
  }
  if (argc != 3) {
    PrintUsage(stderr);
    return kTrouble;
  }
  // Decoding into the input would destroy the picture it reads.
  if (toolfiles::SameFile(argv[1], argv[2])) {
    std::fprintf(stderr, "jpeg-decode: cannot write '%s': it is the input file\n", argv[2]);
    return kTrouble;
  }
  std::vector<uint8_t> source;
  if (!ReadWholeFile(argv[1], &source)) return kTrouble;
  toolfiles::Output out;
  if (!BeginPpm(argv[2], &out)) return kTrouble;

  JpegDecoder decoder;
  RgbImage* image = nullptr;
  const int32_t decoded =
      DecodeJpeg(decoder, {source.data(), static_cast<int32_t>(source.size())}, image);
  if (decoded != 1) {
    toolfiles::AbandonOutput(&out);
    return kRefused;
  }
  const bool written = WritePpm(&out, *image);
  delete image;
  return written ? kDecoded : kTrouble;
}
