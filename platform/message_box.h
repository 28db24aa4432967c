// Modal message boxes.
#pragma once

// Shows a modal box with caption, text, an exclamation icon and an OK button, with no owner
// window, and returns when it is closed. Safe from any thread. When no display can be opened,
// or EMBERBOX_MESSAGES=stderr is set in the environment (for unattended runs and tests), the
// caption and text go to standard error instead.
void PlatformShowMessageBox(const char* caption, const char* text);
