// Modal dialogs in the manner of the system's own platform: a template lays the controls out
// in dialog units, and a dialog procedure answers the messages the dialog sends it. The
// procedure reads and changes the dialog's state (list rows, selections, position, focus,
// result) only through the functions below; the view shows that state and reports what the
// viewer does. A procedure therefore runs the same with no window at all.
#pragma once

#include <cstdint>

enum PlatformControlKind : int32_t {
  PLATFORM_CONTROL_DEFAULT_BUTTON,  // Enter presses it too
  PLATFORM_CONTROL_ICON,            // with a border and a sunken edge
  PLATFORM_CONTROL_LABEL,
  PLATFORM_CONTROL_GROUP_BOX,
  PLATFORM_CONTROL_LIST_BOX,  // single selection, scroll bar, notifies selection changes
};

struct PlatformDialogControl {
  int32_t id;  // -1 for controls that send nothing and are never addressed
  PlatformControlKind kind;
  int32_t x, y, width, height;  // dialog units
  const char* text;             // null for list boxes and the icon
};

// An RGB picture for the icon control and the window, 3 bytes per pixel, top row first.
struct PlatformDialogIcon {
  int32_t width, height;  // pixels
  const uint8_t* pixels;
};

struct PlatformDialogTemplate {
  const char* caption;
  const char* windowClass;      // the window's class name, which tools find it by
  int32_t width, height;        // dialog units
  int32_t fontPoints;           // size of the dialog font; dialog units scale with it
  const PlatformDialogIcon* icon;  // null for none
  const PlatformDialogControl* controls;
  int32_t controlCount;
  // The dialog resource that holds this same template, for platforms whose dialogs are made
  // from the executable's resources (Windows); the others lay the controls out themselves.
  int32_t resourceId;
};

// Message numbers and codes, with the values of the system's own platform.
enum : uint32_t {
  PLATFORM_WM_INITDIALOG = 0x0110,  // lParam: the value given to PlatformDialogBox
  PLATFORM_WM_COMMAND = 0x0111,     // wParam: control id in the low word, code in the high word
  PLATFORM_WM_SYSCOMMAND = 0x0112,  // wParam: PLATFORM_SC_CLOSE for the close box
};
enum : uintptr_t { PLATFORM_SC_CLOSE = 0xF060 };
enum : int32_t {
  PLATFORM_IDCANCEL = 2,        // the command id Escape sends
  PLATFORM_BN_CLICKED = 0,      // a button was pressed
  PLATFORM_LBN_SELCHANGE = 1,   // the viewer selected a row of a list box
  PLATFORM_LB_ERR = -1,         // no selection, or no such row or list
};

constexpr uintptr_t PlatformCommand(int32_t id, int32_t code) {
  return (static_cast<uintptr_t>(code & 0xFFFF) << 16) | static_cast<uintptr_t>(id & 0xFFFF);
}

// The rows of a list box: copies of the texts added, in order. Moved, never copied.
class PlatformListRows {
 public:
  PlatformListRows() = default;
  PlatformListRows(const PlatformListRows&) = delete;
  PlatformListRows& operator=(const PlatformListRows&) = delete;
  PlatformListRows& operator=(PlatformListRows&& other) noexcept;
  ~PlatformListRows();

  // The new row's index, or PLATFORM_LB_ERR when there is no memory for it.
  int32_t Add(const char* text);
  void Clear();
  int32_t Count() const { return count; }
  const char* Row(int32_t index) const { return rows[index]; }  // index 0..Count() - 1

 private:
  char** rows = nullptr;  // capacity slots, the first count of them in use
  int32_t count = 0;
  int32_t capacity = 0;
};

struct PlatformListBox {
  int32_t id = -1;
  PlatformListRows rows;
  int32_t selection = PLATFORM_LB_ERR;
  int32_t changes = 0;  // counts changes of the rows, so the view rebuilds only when needed
};

// List boxes a dialog can have; a template's further ones stay empty and answer nothing.
constexpr int32_t kPlatformMaxDialogLists = 8;

struct PlatformDialog {
  const PlatformDialogTemplate* dialogTemplate = nullptr;
  PlatformListBox lists[kPlatformMaxDialogLists];  // one per list box of the template, in order
  int32_t listCount = 0;
  int32_t x = 0, y = 0;                // pixels: the window's place on the screen
  int32_t width = 0, height = 0;       // pixels: the window's size
  int32_t screenWidth = 0, screenHeight = 0;  // pixels
  int32_t focus = -1;                  // id of the control that has the keyboard focus
  int32_t ended = 0;
  intptr_t result = 0;
};

typedef intptr_t (*PlatformDialogProcedure)(PlatformDialog* dialog, uint32_t message,
                                            uintptr_t wParam, intptr_t lParam);

// Shows the dialog modally, with no owner window, and runs procedure until it calls
// PlatformEndDialog. Returns the result given there, or -1 when no display can be opened (or,
// on Windows, the dialog resource cannot be made into a window).
// The first message is PLATFORM_WM_INITDIALOG with initParam as lParam.
intptr_t PlatformDialogBox(const PlatformDialogTemplate* dialogTemplate,
                           PlatformDialogProcedure procedure, intptr_t initParam);

// Why the dialogs can have no display, in words for a message ("DISPLAY is not set"), or null
// when nothing is known to be wrong: asked before anything else starts, so that the reason is
// the first thing said, and again once PlatformDialogBox returned -1. Where the display is a
// server to connect to, the first call connects.
const char* PlatformDialogDisplayProblem();

// The state of a dialog made from its template: one empty list per list box, nothing selected,
// not ended. Size and screen are left for the caller (the view measures them).
void PlatformPrepareDialog(PlatformDialog* dialog, const PlatformDialogTemplate* dialogTemplate);

void PlatformEndDialog(PlatformDialog* dialog, intptr_t result);
void PlatformMoveDialog(PlatformDialog* dialog, int32_t x, int32_t y);
void PlatformSetDialogFocus(PlatformDialog* dialog, int32_t id);

// List boxes, addressed by control id. For an id that is not a list box they do nothing and
// return PLATFORM_LB_ERR.
PlatformListBox* PlatformFindList(PlatformDialog* dialog, int32_t id);
void PlatformListReset(PlatformDialog* dialog, int32_t id);
int32_t PlatformListAdd(PlatformDialog* dialog, int32_t id, const char* text);  // the new row
// Selects row index; an index out of range clears the selection and returns PLATFORM_LB_ERR.
int32_t PlatformListSetSelection(PlatformDialog* dialog, int32_t id, int32_t index);
int32_t PlatformListGetSelection(PlatformDialog* dialog, int32_t id);
