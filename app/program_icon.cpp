// A flame: a teardrop whose heat falls off towards its rim and its tip, coloured from deep red
// through orange to a pale yellow core.
#include "app/program_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kSize = 32;  // pixels of the dialog's icon
uint8_t pixels[kSize * kSize * 3];

}  // namespace

float ProgramIconHalfWidth(float t) {
  return 0.85f * std::pow(1.0f - t, 0.9f) * std::sqrt(std::min(1.0f, 2.5f * t));
}

// Hottest on the axis near the base.
float ProgramIconHeat(float across, float down) {
  float t = 1.0f - down - kProgramIconBase;
  if (t <= 0.0f || t >= 1.0f) return 0.0f;
  float edge = ProgramIconHalfWidth(t);
  float inside = 1.0f - std::fabs(across) / edge;
  return inside <= 0.0f ? 0.0f : std::min(1.0f, std::sqrt(inside) * (1.15f - 0.75f * t));
}

void ProgramIconColour(float heat, float* rgb) {
  rgb[0] = 255.0f * std::min(1.0f, heat * 2.2f);
  rgb[1] = 255.0f * std::clamp(heat * 1.6f - 0.35f, 0.0f, 0.95f);
  rgb[2] = 255.0f * std::clamp(heat * 1.5f - 1.0f, 0.0f, 0.6f);
}

// Drawn on the first call; the setup dialog asks for it on the main thread only.
const PlatformDialogIcon* ProgramIcon() {
  static const PlatformDialogIcon icon = {kSize, kSize, pixels};
  static bool drawn = false;
  if (!drawn) {
    for (int32_t y = 0; y < kSize; y++) {
      for (int32_t x = 0; x < kSize; x++) {
        float across = (x + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
        float rgb[3];
        ProgramIconColour(ProgramIconHeat(across, (y + 0.5f) / kSize), rgb);
        uint8_t* out = &pixels[(y * kSize + x) * 3];
        for (int32_t c = 0; c < 3; c++) out[c] = static_cast<uint8_t>(rgb[c]);
      }
    }
    drawn = true;
  }
  return &icon;
}
