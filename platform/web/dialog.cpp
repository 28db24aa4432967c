// Dialogs as forms in the page. The procedure runs on the calling thread (a worker, which may
// wait); the page shows the dialog's state and reports what the viewer does as events, which
// the procedure then answers as it answers the system's own platform's messages: a changed
// selection, a pressed button, Enter (the default button) and Escape (the Cancel command).
//
// index.html?autostart presses the default button at once, so the dialog's first choices start
// the show without anyone there (party screens, tests).
#include "platform/dialog.h"

#include <emscripten.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "web.h"

namespace {

// Dialog units to pixels, about what the system font of the dialog's size gives.
constexpr int32_t kPixelsPerUnitX = 2;
constexpr int32_t kPixelsPerUnitY = 2;

enum EventKind : int32_t { kSelect = 1, kCommand = 2 };

struct Event {
  int32_t kind;
  int32_t id;
  int32_t value;  // the row selected, or the command's code
};

// Events from the page, taken by the dialog's thread.
std::mutex eventLock;
std::condition_variable eventArrived;
std::vector<Event> events;

struct Shown {
  PlatformDialog* dialog;
  std::vector<int32_t> changesShown;  // per list, the rows' change count the page shows
};

void ShowControls(void* opaque) {
  const PlatformDialog& dialog = *static_cast<Shown*>(opaque)->dialog;
  const PlatformDialogTemplate& form = *dialog.dialogTemplate;
  EM_ASM({ Module.emberboxDialogBegin(UTF8ToString($0), $1, $2, $3); }, form.caption,
         form.width * kPixelsPerUnitX, form.height * kPixelsPerUnitY, form.fontPoints);
  if (form.icon) {
    EM_ASM({ Module.emberboxDialogIcon($0, $1, $2); }, form.icon->width, form.icon->height,
           form.icon->pixels);
  }
  for (int32_t i = 0; i < form.controlCount; i++) {
    const PlatformDialogControl& control = form.controls[i];
    EM_ASM({ Module.emberboxDialogControl($0, $1, $2, $3, $4, $5, $6 ? UTF8ToString($6) : ""); },
           control.id, control.kind, control.x * kPixelsPerUnitX, control.y * kPixelsPerUnitY,
           control.width * kPixelsPerUnitX, control.height * kPixelsPerUnitY, control.text);
  }
}

// Lists whose rows changed get their rows again; every list gets its selection.
void ShowLists(void* opaque) {
  Shown& shown = *static_cast<Shown*>(opaque);
  PlatformDialog& dialog = *shown.dialog;
  for (int32_t i = 0; i < dialog.listCount; i++) {
    PlatformListBox& list = dialog.lists[i];
    if (list.changes != shown.changesShown[i]) {
      EM_ASM({ Module.emberboxDialogClearList($0); }, list.id);
      for (int32_t row = 0; row < list.rows.Count(); row++) {
        EM_ASM({ Module.emberboxDialogAddRow($0, UTF8ToString($1)); }, list.id,
               list.rows.Row(row));
      }
      shown.changesShown[i] = list.changes;
    }
    EM_ASM({ Module.emberboxDialogSelect($0, $1); }, list.id, list.selection);
  }
  EM_ASM({ Module.emberboxDialogFocus($0); }, dialog.focus);
}

void Hide(void*) {
  EM_ASM({ Module.emberboxDialogEnd(); });
}

// The page notes when the dialog came (the show's clock counts from about then).
void ReadAutostart(void* opaque) {
  *static_cast<int32_t*>(opaque) = EM_ASM_INT({
    Module.emberboxDialogTime = performance.now();
    return Module.emberboxAutostart ? 1 : 0;
  });
}

void ReadScreen(void* opaque) {
  PlatformDialog& dialog = *static_cast<PlatformDialog*>(opaque);
  dialog.screenWidth = EM_ASM_INT({ return window.innerWidth | 0; });
  dialog.screenHeight = EM_ASM_INT({ return window.innerHeight | 0; });
}

Event NextEvent() {
  std::unique_lock<std::mutex> hold(eventLock);
  eventArrived.wait(hold, [] { return !events.empty(); });
  Event event = events.front();
  events.erase(events.begin());
  return event;
}

int32_t DefaultButton(const PlatformDialogTemplate& form) {
  for (int32_t i = 0; i < form.controlCount; i++) {
    if (form.controls[i].kind == PLATFORM_CONTROL_DEFAULT_BUTTON) return form.controls[i].id;
  }
  return -1;
}

}  // namespace

// The page's script reports the viewer's doings here, on the browser's main thread.
extern "C" EMSCRIPTEN_KEEPALIVE void emberbox_dialog_event(int32_t kind, int32_t id,
                                                          int32_t value) {
  {
    std::lock_guard<std::mutex> hold(eventLock);
    events.push_back({kind, id, value});
  }
  eventArrived.notify_one();
}

// The page is the display.
const char* PlatformDialogDisplayProblem() { return nullptr; }

intptr_t PlatformDialogBox(const PlatformDialogTemplate* dialogTemplate,
                           PlatformDialogProcedure procedure, intptr_t initParam) {
  PlatformDialog dialog;
  PlatformPrepareDialog(&dialog, dialogTemplate);
  dialog.width = dialogTemplate->width * kPixelsPerUnitX;
  dialog.height = dialogTemplate->height * kPixelsPerUnitY;
  WebRunOnBrowser(ReadScreen, &dialog);
  {
    std::lock_guard<std::mutex> hold(eventLock);
    events.clear();
  }
  procedure(&dialog, PLATFORM_WM_INITDIALOG, 0, initParam);
  int32_t startButton = DefaultButton(*dialogTemplate);

  int32_t autostart = 0;
  WebRunOnBrowser(ReadAutostart, &autostart);
  if (autostart) {
    procedure(&dialog, PLATFORM_WM_COMMAND, PlatformCommand(startButton, PLATFORM_BN_CLICKED), 0);
    if (dialog.ended) return dialog.result;
  }

  Shown shown{&dialog, std::vector<int32_t>(dialog.listCount, -1)};
  WebRunOnBrowser(ShowControls, &shown);
  WebRunOnBrowser(ShowLists, &shown);
  while (!dialog.ended) {
    Event event = NextEvent();
    if (event.kind == kSelect) {
      PlatformListSetSelection(&dialog, event.id, event.value);
      procedure(&dialog, PLATFORM_WM_COMMAND, PlatformCommand(event.id, PLATFORM_LBN_SELCHANGE),
                0);
    } else if (event.kind == kCommand) {
      int32_t id = event.id == 0 ? startButton : event.id;  // 0: Enter, the default button
      procedure(&dialog, PLATFORM_WM_COMMAND, PlatformCommand(id, event.value), 0);
    }
    if (!dialog.ended) WebRunOnBrowser(ShowLists, &shown);
  }
  WebRunOnBrowser(Hide, nullptr);
  return dialog.result;
}
