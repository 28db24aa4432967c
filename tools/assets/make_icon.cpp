// Writes the program's icon, the flame the setup dialog shows: as a Windows icon file, which the
// resource script of the Windows build carries as icon 102 (app/emberbox.ico), or for the
// desktop (packaging/icons/) on a transparent ground, drawn at one size as a PNG picture or
// traced as an SVG drawing for every size.
//
// Usage: make_icon OUT.ico
//        make_icon --png SIZE OUT.png      (SIZE 16..1024)
//        make_icon --svg OUT.svg
// The file is written beside OUT under another name and then renamed to OUT, so a failed run
// leaves whatever OUT was.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "app/program_icon.h"
#include "tools/little-endian/little_endian.h"
#include "tools/tool-files/tool_files.h"

namespace {

constexpr int32_t kSmallestPng = 16;
constexpr int32_t kLargestPng = 1024;
constexpr int32_t kSamplesAcross = 4;  // per pixel side of a PNG picture
constexpr float kRimFade = 3.0f;       // inverse of the heat at which the flame is opaque

// One 32-bit image: the icon directory, its one entry, then the bitmap (a header whose height
// counts the colour rows and the mask rows, the colours bottom row first, and the mask).
std::vector<uint8_t> IconFile(const PlatformDialogIcon& icon) {
  const uint32_t width = static_cast<uint32_t>(icon.width);
  const uint32_t height = static_cast<uint32_t>(icon.height);
  const uint32_t maskRowBytes = (width + 31) / 32 * 4;
  const uint32_t imageBytes = 40 + width * height * 4 + maskRowBytes * height;
  std::vector<uint8_t> out;
  Append16(out, 0);  // reserved
  Append16(out, 1);  // an icon
  Append16(out, 1);  // one image
  out.push_back(static_cast<uint8_t>(width));
  out.push_back(static_cast<uint8_t>(height));
  out.push_back(0);  // no palette
  out.push_back(0);
  Append16(out, 1);   // planes
  Append16(out, 32);  // bits per pixel
  Append32(out, imageBytes);
  Append32(out, 6 + 16);  // the image follows the directory
  Append32(out, 40);
  Append32(out, width);
  Append32(out, height * 2);
  Append16(out, 1);
  Append16(out, 32);
  for (int i = 0; i < 6; i++) Append32(out, 0);  // no compression, sizes and colours unset
  for (int32_t y = icon.height - 1; y >= 0; y--) {
    for (int32_t x = 0; x < icon.width; x++) {
      const uint8_t* rgb = icon.pixels + (y * icon.width + x) * 3;
      out.insert(out.end(), {rgb[2], rgb[1], rgb[0], 255});  // opaque, flame and black alike
    }
  }
  out.insert(out.end(), maskRowBytes * height, 0);
  return out;
}

// The coolest rim fades into the ground instead of turning black.
float Opacity(float heat) { return std::min(1.0f, heat * kRimFade); }

// size x size pixels, red, green, blue and alpha, top row first: each the mean of 4 x 4
// samples, colours weighted by their samples' opacity so that the ground adds no black.
std::vector<uint8_t> DrawFlame(int32_t size) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  const float step = 1.0f / (static_cast<float>(size) * kSamplesAcross);
  const float samples = kSamplesAcross * kSamplesAcross;
  for (int32_t y = 0; y < size; y++) {
    for (int32_t x = 0; x < size; x++) {
      float sum[3] = {0, 0, 0};
      float coverage = 0;
      for (int32_t sy = 0; sy < kSamplesAcross; sy++) {
        for (int32_t sx = 0; sx < kSamplesAcross; sx++) {
          const float right = ((x * kSamplesAcross + sx) + 0.5f) * step;
          const float down = ((y * kSamplesAcross + sy) + 0.5f) * step;
          const float heat = ProgramIconHeat(2.0f * right - 1.0f, down);
          float rgb[3];
          ProgramIconColour(heat, rgb);
          for (int32_t c = 0; c < 3; c++) sum[c] += rgb[c] * Opacity(heat);
          coverage += Opacity(heat);
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      for (int32_t c = 0; c < 3; c++) {
        out[c] = coverage > 0 ? static_cast<uint8_t>(std::lround(sum[c] / coverage)) : 0;
      }
      out[3] = static_cast<uint8_t>(std::lround(255.0f * coverage / samples));
    }
  }
  return rgba;
}

// The flame traced as nested outlines, from the rim inwards: the band between two outlines
// holds the points a given fraction of the way from the rim to the axis, and is filled with
// that fraction's colours from base to tip as a vertical gradient.
std::string FlameSvg() {
  constexpr int32_t kBands = 24;
  constexpr int32_t kPointsASide = 48;
  constexpr int32_t kStops = 12;
  constexpr float kSide = 256;  // of the drawing's own units
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 256 256\">\n";
  char text[160];
  const auto yAt = [&](float t) { return kSide * (1.0f - kProgramIconBase - t); };
  for (int32_t band = 0; band < kBands; band++) {
    const float rim = static_cast<float>(band) / kBands;  // how far in its outline lies
    const float middle = (band + 0.5f) / kBands;
    std::snprintf(text, sizeof text,
                  "<linearGradient id=\"band%d\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" "
                  "y1=\"%.2f\" x2=\"0\" y2=\"%.2f\">\n",
                  band, yAt(0), yAt(1));
    svg += text;
    for (int32_t stop = 0; stop < kStops; stop++) {
      const float t = (stop + 0.5f) / kStops;
      const float across = (1.0f - middle) * ProgramIconHalfWidth(t);
      const float heat = ProgramIconHeat(across, 1.0f - kProgramIconBase - t);
      float rgb[3];
      ProgramIconColour(heat, rgb);
      std::snprintf(text, sizeof text,
                    "<stop offset=\"%.4f\" stop-color=\"#%02x%02x%02x\" stop-opacity=\"%.3f\"/>\n",
                    t, static_cast<unsigned>(rgb[0]), static_cast<unsigned>(rgb[1]),
                    static_cast<unsigned>(rgb[2]), Opacity(heat));
      svg += text;
    }
    svg += "</linearGradient>\n<path fill=\"url(#band" + std::to_string(band) + ")\" d=\"";
    // Up the right side and down the left, points closer together at the base and the tip.
    for (int32_t side = 0; side < 2; side++) {
      for (int32_t i = 0; i <= kPointsASide; i++) {
        const int32_t step = side == 0 ? i : kPointsASide - i;
        const float t = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * step / kPointsASide);
        const float offset = (1.0f - rim) * ProgramIconHalfWidth(t) * (side == 0 ? 1 : -1);
        std::snprintf(text, sizeof text, "%s%.2f %.2f", side == 0 && i == 0 ? "M" : " L",
                      kSide / 2 * (1.0f + offset), yAt(t));
        svg += text;
      }
    }
    svg += " Z\"/>\n";
  }
  return svg + "</svg>\n";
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
  std::fprintf(stderr,
               "usage: make_icon OUT.ico\n       make_icon --png SIZE OUT.png\n"
               "       make_icon --svg OUT.svg\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  toolfiles::StartTool("make_icon", 1);
  int32_t pngSize = 0;
  bool svg = false;
  if (argc == 4 && std::strcmp(argv[1], "--png") == 0) {
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || size < kSmallestPng || size > kLargestPng) {
      return Usage();
    }
    pngSize = static_cast<int32_t>(size);
  } else if (argc == 3 && std::strcmp(argv[1], "--svg") == 0) {
    svg = true;
  } else if (argc != 2 || argv[1][0] == '-') {
    return Usage();
  }
  const char* path = argv[argc - 1];
  const std::string partial = std::string(path) + ".partial";
  bool written;
  if (pngSize > 0) {
    written = WritePng(partial.c_str(), DrawFlame(pngSize), pngSize);
  } else if (svg) {
    const std::string text = FlameSvg();
    written = WriteBytes(partial.c_str(), std::vector<uint8_t>(text.begin(), text.end()));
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
