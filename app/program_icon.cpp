// A flame: a teardrop whose heat falls off towards its rim and its tip, coloured from deep red
// through orange to a pale yellow core. Sizes and positions are in units of half the icon.
#include "app/program_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kSize = 32;  // pixels of the dialog's icon
uint8_t pixels[kSize * kSize * 3];

constexpr int32_t kSamplesAcross = 4;  // per pixel side, for the desktop's icons
constexpr float kRimFade = 3.0f;       // heat at which the flame becomes fully opaque, inverted

// Half the flame's width at height t (0 at the base, 1 at the tip), in units of half the icon.
float HalfWidth(float t) {
  return 0.85f * std::pow(1.0f - t, 0.9f) * std::sqrt(std::min(1.0f, 2.5f * t));
}

// Heat at a point `across` the icon (-1 left edge, 1 right edge) and `down` it (0 top, 1
// bottom): 0 outside the flame, rising to 1 on its axis near the base.
float Heat(float across, float down) {
  float t = 1.0f - down - 0.06f;  // the base sits just above the bottom edge
  if (t <= 0.0f || t >= 1.0f) return 0.0f;
  float edge = HalfWidth(t);
  float inside = 1.0f - std::fabs(across) / edge;
  return inside <= 0.0f ? 0.0f : std::min(1.0f, std::sqrt(inside) * (1.15f - 0.75f * t));
}

void Colour(float heat, float* rgb) {
  rgb[0] = 255.0f * std::min(1.0f, heat * 2.2f);
  rgb[1] = 255.0f * std::clamp(heat * 1.6f - 0.35f, 0.0f, 0.95f);
  rgb[2] = 255.0f * std::clamp(heat * 1.5f - 1.0f, 0.0f, 0.6f);
}

}  // namespace

const PlatformDialogIcon* ProgramIcon() {
  static const PlatformDialogIcon icon = [] {
    for (int32_t y = 0; y < kSize; y++) {
      for (int32_t x = 0; x < kSize; x++) {
        float across = (x + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
        float rgb[3];
        Colour(Heat(across, (y + 0.5f) / kSize), rgb);
        uint8_t* out = &pixels[(y * kSize + x) * 3];
        for (int32_t c = 0; c < 3; c++) out[c] = static_cast<uint8_t>(rgb[c]);
      }
    }
    return PlatformDialogIcon{kSize, kSize, pixels};
  }();
  return &icon;
}

// Colours are averaged weighted by their samples' opacity, so the transparent ground adds no
// black to the rim.
void DrawProgramIcon(int32_t size, uint8_t* rgba) {
  const float step = 1.0f / (static_cast<float>(size) * kSamplesAcross);
  for (int32_t y = 0; y < size; y++) {
    for (int32_t x = 0; x < size; x++) {
      float sum[3] = {0, 0, 0};
      float coverage = 0;
      for (int32_t sy = 0; sy < kSamplesAcross; sy++) {
        for (int32_t sx = 0; sx < kSamplesAcross; sx++) {
          float right = ((x * kSamplesAcross + sx) + 0.5f) * step;
          float down = ((y * kSamplesAcross + sy) + 0.5f) * step;
          float heat = Heat(2.0f * right - 1.0f, down);
          float opacity = std::min(1.0f, heat * kRimFade);
          float rgb[3];
          Colour(heat, rgb);
          for (int32_t c = 0; c < 3; c++) sum[c] += rgb[c] * opacity;
          coverage += opacity;
        }
      }
      uint8_t* out = rgba + (y * size + x) * 4;
      for (int32_t c = 0; c < 3; c++) {
        out[c] = coverage > 0 ? static_cast<uint8_t>(std::lround(sum[c] / coverage)) : 0;
      }
      const float samples = kSamplesAcross * kSamplesAcross;
      out[3] = static_cast<uint8_t>(std::lround(255.0f * coverage / samples));
    }
  }
}
