// jpeg-decode: decodes a JPEG file with our decoder and writes the image as a binary PPM.
//
// The decoder's narration goes to standard output exactly as the program's default writer
// prints it. Exit codes: 0 decoded and written, 1 the decoder refused the file (nothing is
// written), 2 a usage, reading or writing problem (reported on standard error).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "jpeg/jpeg.h"

namespace {

constexpr int kDecoded = 0;
constexpr int kRefused = 1;
constexpr int kTrouble = 2;

void PrintUsage(FILE* stream) {
  std::fputs(
      "usage: jpeg-decode IN.jpg OUT.ppm\n"
      "Decodes a baseline JFIF file (three components, one interleaved scan) and writes it\n"
      "as a binary PPM (P6). The decoder's narration goes to standard output.\n"
      "Exit status: 0 decoded, 1 the decoder refused the file (no output is written),\n"
      "2 bad arguments or a file that cannot be read or written.\n",
      stream);
}

// Reads the whole file; null (with the reason on standard error) if it cannot.
ByteBuffer* ReadWholeFile(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "jpeg-decode: cannot open '%s': %s\n", path, std::strerror(errno));
    return nullptr;
  }
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || size > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "jpeg-decode: cannot read '%s': not a regular file of at most 2 GB\n",
                 path);
    std::fclose(file);
    return nullptr;
  }
  ByteBuffer* buffer = new (std::nothrow) ByteBuffer(static_cast<int32_t>(size));
  const bool complete =
      buffer != nullptr && buffer->data != nullptr &&
      std::fread(buffer->data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  std::fclose(file);
  if (!complete) {
    std::fprintf(stderr, "jpeg-decode: cannot read '%s'\n", path);
    delete buffer;
    return nullptr;
  }
  return buffer;
}

// A half-written file is removed so that a failure never leaves output behind.
bool WritePpm(const char* path, const RgbImage& image) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "jpeg-decode: cannot create '%s': %s\n", path, std::strerror(errno));
    return false;
  }
  const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3u;
  bool written = std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height) > 0 &&
                 std::fwrite(image.pixels, 1, bytes, file) == bytes;
  written = std::fclose(file) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "jpeg-decode: cannot write '%s'\n", path);
    std::remove(path);
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return kDecoded;
  }
  if (argc != 3) {
    PrintUsage(stderr);
    return kTrouble;
  }
  ByteBuffer* source = ReadWholeFile(argv[1]);
  if (source == nullptr) return kTrouble;

  JpegDecoder decoder;
  RgbImage* image = nullptr;
  const int32_t decoded = DecodeJpeg(decoder, *source, image);
  delete source;
  if (decoded != 1) return kRefused;
  const bool written = WritePpm(argv[2], *image);
  delete image;
  return written ? kDecoded : kTrouble;
}
