// Message boxes as a box in the page with the caption, the text and an OK button; the caller
// waits until OK is pressed. The text also goes to the console as an error, where an
// unattended run (or its test) finds it. Without a page (the program under Node) and with
// EMBERBOX_MESSAGES=stderr, the text goes to standard error alone, as on the other platforms.
#include "platform/message_box.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "web.h"

namespace {

std::mutex boxes;  // one box at a time
std::mutex closedLock;
std::condition_variable closedChanged;
bool closed = false;

struct Box {
  const char* caption;
  const char* text;
};

void Show(void* opaque) {
  const Box& box = *static_cast<Box*>(opaque);
  EM_ASM({ Module.emberboxMessageBox(UTF8ToString($0), UTF8ToString($1)); }, box.caption,
         box.text);
}

bool UnattendedRun() {
  const char* setting = std::getenv("EMBERBOX_MESSAGES");
  return setting && std::strcmp(setting, "stderr") == 0;
}

// The page around the program, asked on the browser's thread, where its document is.
bool HasPage() {
  return MAIN_THREAD_EM_ASM_INT({ return typeof Module.emberboxMessageBox === 'function'; }) != 0;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void emberbox_message_box_closed() {
  {
    std::lock_guard<std::mutex> hold(closedLock);
    closed = true;
  }
  closedChanged.notify_all();
}

void PlatformShowMessageBox(const char* caption, const char* text) {
  if (UnattendedRun() || !HasPage()) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    return;
  }
  std::lock_guard<std::mutex> one(boxes);
  {
    std::lock_guard<std::mutex> hold(closedLock);
    closed = false;
  }
  Box box{caption, text};
  WebRunOnBrowser(Show, &box);
  // The browser's own thread cannot wait for the viewer: there the box just stays up.
  if (emscripten_is_main_browser_thread()) return;
  std::unique_lock<std::mutex> hold(closedLock);
  closedChanged.wait(hold, [] { return closed; });
}
