// The application's handler for the render window's messages, called on the engine's window
// thread: Escape, or a request to close the window, ends the show.
#pragma once

#include <cstdint>

struct PlatformWindow;

intptr_t ApplicationMessageHandler(PlatformWindow* window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam);
