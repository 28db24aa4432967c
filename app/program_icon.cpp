// A 32 x 32 flame on black: a teardrop whose heat falls off towards its rim and its tip,
// coloured from deep red through orange to a pale yellow core.
#include "app/program_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kSize = 32;  // pixels
uint8_t pixels[kSize * kSize * 3];

// Half the flame's width at height t (0 at the base, 1 at the tip), in units of half the icon.
float HalfWidth(float t) {
  return 0.85f * std::pow(1.0f - t, 0.9f) * std::sqrt(std::min(1.0f, 2.5f * t));
}

// 0 outside the flame, rising to 1 on its axis near the base.
float Heat(int32_t x, int32_t y) {
  float across = (x + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
  float t = 1.0f - (y + 0.5f) / kSize - 0.06f;  // the base sits just above the bottom edge
  if (t <= 0.0f || t >= 1.0f) return 0.0f;
  float edge = HalfWidth(t);
  float inside = 1.0f - std::fabs(across) / edge;
  return inside <= 0.0f ? 0.0f : std::min(1.0f, std::sqrt(inside) * (1.15f - 0.75f * t));
}

void Colour(float heat, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>(255.0f * std::min(1.0f, heat * 2.2f));
  rgb[1] = static_cast<uint8_t>(255.0f * std::clamp(heat * 1.6f - 0.35f, 0.0f, 0.95f));
  rgb[2] = static_cast<uint8_t>(255.0f * std::clamp(heat * 1.5f - 1.0f, 0.0f, 0.6f));
}

}  // namespace

// Drawn on the first call; the setup dialog asks for it on the main thread only.
const PlatformDialogIcon* ProgramIcon() {
  static const PlatformDialogIcon icon = {kSize, kSize, pixels};
  static bool drawn = false;
  if (!drawn) {
    for (int32_t y = 0; y < kSize; y++)
      for (int32_t x = 0; x < kSize; x++) Colour(Heat(x, y), &pixels[(y * kSize + x) * 3]);
    drawn = true;
  }
  return &icon;
}
