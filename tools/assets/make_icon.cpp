// Writes the program's icon, the flame the setup dialog shows, as a Windows icon file: the
// resource script of the Windows build carries it as icon 102 (app/emberbox.ico).
//
// Usage: make_icon OUT.ico
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/program_icon.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUT.ico\n");
    return 2;
  }
  std::vector<uint8_t> file = IconFile(*ProgramIcon());
  FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
