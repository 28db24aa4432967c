// Writes the program's icon, the flame the setup dialog shows: as a Windows icon file, which the
// resource script of the Windows build carries as icon 102 (app/emberbox.ico), or drawn at one of
// the desktop's sizes as a PNG picture with a transparent ground (packaging/icons/).
//
// Usage: make_icon OUT.ico
//        make_icon --png SIZE OUT.png      (SIZE 16..1024)
// The file is written beside OUT under another name and then renamed to OUT, so a failed run
// leaves whatever OUT was.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program_icon.h"

namespace {

constexpr int32_t kSmallestPng = 16;
constexpr int32_t kLargestPng = 1024;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// One 32-bit image: the icon directory, its one entry, then the bitmap (a header whose height
// counts the colour rows and the mask rows, the colours bottom row first, and the mask).
std::vector<uint8_t> IconFile(const PlatformDialogIcon& icon) {
  const uint32_t width = static_cast<uint32_t>(icon.width);
  const uint32_t height = static_cast<uint32_t>(icon.height);
  const uint32_t maskRowBytes = (width + 31) / 32 * 4;
  const uint32_t imageBytes = 40 + width * height * 4 + maskRowBytes * height;
  std::vector<uint8_t> out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // an icon
  Put16(out, 1);  // one image
  out.push_back(static_cast<uint8_t>(width));
  out.push_back(static_cast<uint8_t>(height));
  out.push_back(0);  // no palette
  out.push_back(0);
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, imageBytes);
  Put32(out, 6 + 16);  // the image follows the directory
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height * 2);
  Put16(out, 1);
  Put16(out, 32);
  for (int i = 0; i < 6; i++) Put32(out, 0);  // no compression, sizes and colours unset
  for (int32_t y = icon.height - 1; y >= 0; y--) {
    for (int32_t x = 0; x < icon.width; x++) {
      const uint8_t* rgb = icon.pixels + (y * icon.width + x) * 3;
      out.insert(out.end(), {rgb[2], rgb[1], rgb[0], 255});  // opaque, flame and black alike
    }
  }
  out.insert(out.end(), maskRowBytes * height, 0);
  return out;
}

// An 8-bit RGBA PNG at its best compression; libpng's simplified writer puts no time or other
// varying chunk in, so the same pixels always give the same bytes.
bool WritePng(const char* path, const std::vector<uint8_t>& rgba, int32_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const int written = png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr);
  png_image_free(&image);
  return written != 0;
}

bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

int Usage() {
  std::fprintf(stderr, "usage: make_icon OUT.ico\n       make_icon --png SIZE OUT.png\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t pngSize = 0;
  if (argc == 4 && std::strcmp(argv[1], "--png") == 0) {
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || size < kSmallestPng || size > kLargestPng) {
      return Usage();
    }
    pngSize = static_cast<int32_t>(size);
  } else if (argc != 2 || argv[1][0] == '-') {
    return Usage();
  }
  const char* path = argv[argc - 1];
  const std::string partial = std::string(path) + ".partial";
  bool written;
  if (pngSize > 0) {
    std::vector<uint8_t> rgba(static_cast<size_t>(pngSize) * pngSize * 4);
    DrawProgramIcon(pngSize, rgba.data());
    written = WritePng(partial.c_str(), rgba, pngSize);
  } else {
    written = WriteBytes(partial.c_str(), IconFile(*ProgramIcon()));
  }
  if (!written || std::rename(partial.c_str(), path) != 0) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "make_icon: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
