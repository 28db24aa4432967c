// Characters are the application's: none of them reaches the default procedure. The close
// request is turned into Escape, because the window going away underneath the effect would
// leave it running with nothing to show.
#include "app/message_handler.h"

#include "services/exit.h"
#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

constexpr uintptr_t kEscape = 27;

}  // namespace

intptr_t ApplicationMessageHandler(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  switch (message) {
    case PLATFORM_WM_CHAR:
      if (wParam == kEscape) EscapePressed.store(1, std::memory_order_relaxed);
      return 0;
    case PLATFORM_WM_CLOSE:
      EscapePressed.store(1, std::memory_order_relaxed);
      return 0;
  }
  return PlatformDefaultWindowProc(window, message, wParam, lParam);
}
