// Modal dialogs from the executable's dialog resources: the view of platform/dialog.h on Win32.
//
// The system builds the dialog from the template's resource and runs it; the dialog procedure
// here passes the messages the platform's procedures know to the caller's procedure, and after
// each one shows the state that procedure left: list rows and selections, the place on the
// screen, the focus and the end.
#include "platform/dialog.h"

#include "win32.h"

namespace {

struct DialogView {
  PlatformDialog state;
  PlatformDialogProcedure procedure;
  intptr_t initParam;
  HWND window;
  int32_t shownChanges[kPlatformMaxDialogLists];  // per list of state.lists: the count shown
  int32_t focusGiven = -1;            // the focus last asked for, which has been given
};

void ShowList(DialogView& view, int32_t index) {
  PlatformListBox& list = view.state.lists[index];
  HWND control = GetDlgItem(view.window, list.id);
  if (!control) return;
  if (view.shownChanges[index] != list.changes) {
    SendMessageA(control, LB_RESETCONTENT, 0, 0);
    for (int32_t row = 0; row < list.rows.Count(); row++) {
      SendMessageA(control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.rows.Row(row)));
    }
    view.shownChanges[index] = list.changes;
  }
  if (SendMessageA(control, LB_GETCURSEL, 0, 0) != list.selection) {
    SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(list.selection), 0);
  }
}

void ShowState(DialogView& view) {
  for (int32_t i = 0; i < view.state.listCount; i++) ShowList(view, i);
  RECT place;
  if (GetWindowRect(view.window, &place) &&
      (place.left != view.state.x || place.top != view.state.y)) {
    SetWindowPos(view.window, nullptr, view.state.x, view.state.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Told once, as the system's own dialogs tell a control that it has the focus; the viewer
  // moves the focus where they like afterwards.
  if (view.state.focus != view.focusGiven) {
    SendDlgItemMessageA(view.window, view.state.focus, WM_SETFOCUS, 0, 0);
    view.focusGiven = view.state.focus;
  }
  if (view.state.ended) EndDialog(view.window, view.state.result);
}

// The state's picture of the window: its place and size, and the screen's size.
void MeasureWindow(DialogView& view) {
  RECT place{};
  GetWindowRect(view.window, &place);
  view.state.x = place.left;
  view.state.y = place.top;
  view.state.width = place.right - place.left;
  view.state.height = place.bottom - place.top;
  view.state.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  view.state.screenHeight = GetSystemMetrics(SM_CYSCREEN);
}

// A selection the viewer made is in the control already; the state learns it before the
// procedure hears of it.
void TakeSelection(DialogView& view, WPARAM wParam) {
  if (HIWORD(wParam) != LBN_SELCHANGE) return;
  int32_t id = LOWORD(wParam);
  PlatformListBox* list = PlatformFindList(&view.state, id);
  if (!list) return;
  LRESULT row = SendDlgItemMessageA(view.window, id, LB_GETCURSEL, 0, 0);
  list->selection = row == LB_ERR ? PLATFORM_LB_ERR : static_cast<int32_t>(row);
}

INT_PTR Send(DialogView& view, uint32_t message, WPARAM wParam, LPARAM lParam) {
  intptr_t result = view.procedure(&view.state, message, wParam, lParam);
  ShowState(view);
  return result;
}

INT_PTR CALLBACK DialogMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<DialogView*>(GetWindowLongPtrA(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      view = reinterpret_cast<DialogView*>(lParam);
      SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(view));
      view->window = window;
      MeasureWindow(*view);
      return Send(*view, PLATFORM_WM_INITDIALOG, wParam, view->initParam);
    case WM_COMMAND:
      if (!view) return FALSE;
      TakeSelection(*view, wParam);
      return Send(*view, PLATFORM_WM_COMMAND, wParam, lParam);
    case WM_SYSCOMMAND:
      if (!view) return FALSE;
      return Send(*view, PLATFORM_WM_SYSCOMMAND, wParam, lParam);
    default:
      return FALSE;
  }
}

}  // namespace

// A windowed program always has its desktop.
const char* PlatformDialogDisplayProblem() { return nullptr; }

intptr_t PlatformDialogBox(const PlatformDialogTemplate* dialogTemplate,
                           PlatformDialogProcedure procedure, intptr_t initParam) {
  DialogView view;
  PlatformPrepareDialog(&view.state, dialogTemplate);
  view.procedure = procedure;
  view.initParam = initParam;
  view.window = nullptr;
  for (int32_t& shown : view.shownChanges) shown = 0;
  INT_PTR result =
      DialogBoxParamA(ProgramModule(), MAKEINTRESOURCEA(dialogTemplate->resourceId), nullptr,
                      DialogMessages, reinterpret_cast<LPARAM>(&view));
  return result == -1 ? -1 : static_cast<intptr_t>(result);
}
