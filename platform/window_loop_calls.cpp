// The calls of the render window that SDL and the page make the same way, whatever their
// toolkit: the create message, delivery to the window's procedure and the timers' names. Timers are these backends'
// own, not their toolkit's.
#include "platform/timer.h"
#include "platform/window.h"
#include "platform/window_loop.h"
#include "platform/window_messages.h"

const char PlatformSetTimerCall[] = "PlatformSetTimer()";
const char PlatformKillTimerCall[] = "PlatformKillTimer()";

// A timer message that carries its tick function calls that instead of the procedure.
intptr_t PlatformDispatchMessage(const PlatformMessage* message) {
  if (message->message == PLATFORM_WM_TIMER && message->lParam != 0) {
    reinterpret_cast<PlatformTimerTick>(message->lParam)(message->window, message->wParam);
    return 0;
  }
  return PlatformProcedureOf(message->window)(message->window, message->message,
                                              message->wParam, message->lParam);
}

// Nothing is left for the toolkit to do; the close request does nothing either: whoever wants
// the window gone destroys it.
intptr_t PlatformDefaultWindowProc(PlatformWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

PlatformWindow* PlatformSendCreateMessage(PlatformWindow* window, PlatformWindowProc procedure) {
  if (procedure(window, PLATFORM_WM_CREATE, 0, 0) != -1) return window;
  PlatformDestroyWindow(window);
  return nullptr;
}
