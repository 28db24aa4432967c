// The page's display modes: the canvas at 640 x 480, 800 x 600 and 1024 x 768 in the page, and
// the screen's own size, which is shown fullscreen. A canvas size may equal the screen's; the
// row chosen, not the size, decides. Restoring leaves fullscreen.
#include "platform/display_modes.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "web.h"

namespace {

constexpr int32_t kCanvasSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
constexpr int32_t kCanvasModes = 3;
constexpr int32_t kBitsPerPixel = 32;

struct ScreenSize {
  int32_t width, height;
};

void ReadScreenSize(void* opaque) {
  ScreenSize* size = static_cast<ScreenSize*>(opaque);
  size->width = EM_ASM_INT({ return screen.width | 0; });
  size->height = EM_ASM_INT({ return screen.height | 0; });
}

ScreenSize Screen() {
  ScreenSize size{0, 0};
  WebRunOnBrowser(ReadScreenSize, &size);
  return size;
}

}  // namespace

int32_t PlatformGetDisplayMode(int32_t index, PlatformDisplayMode* mode) {
  if (index < 0 || index > kCanvasModes) return 0;
  if (index < kCanvasModes) {
    *mode = {kCanvasSizes[index][0], kCanvasSizes[index][1], kBitsPerPixel, 0, true};
    return 1;
  }
  ScreenSize screen = Screen();
  if (screen.width <= 0 || screen.height <= 0) return 0;
  *mode = {screen.width, screen.height, kBitsPerPixel, 0, false};
  return 1;
}

// The canvas takes the mode's size; the screen's own row asks for fullscreen as well, which
// the browser grants while the click that started the show still counts as the viewer's.
int32_t PlatformChangeDisplayMode(PlatformWindow*, const PlatformDisplayMode& mode,
                                  uint32_t fields) {
  if ((fields & PLATFORM_MODE_DEPTH) && mode.bitsPerPixel != kBitsPerPixel) return 0;
  if (!(fields & PLATFORM_MODE_SIZE)) return 1;
  if (mode.width <= 0 || mode.height <= 0) return 0;
  emscripten_set_canvas_element_size(kWebCanvas, mode.width, mode.height);
  if (!mode.windowed) EM_ASM({ Module.emberboxEnterFullscreen(); });
  return 1;
}

void PlatformRestoreDisplayMode() {
  EM_ASM({
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
  });
}
