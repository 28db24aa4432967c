// The state side of dialogs: what a dialog procedure changes and the view then shows.
#include "platform/dialog.h"

#include <cstdlib>
#include <cstring>
#include <utility>

// Keeps a dialog's state as plain data that the functions here change without touching a window.
// PlatformPrepareDialog gives each list box control an entry carrying its id, and the list
// functions find that entry through PlatformFindList, so it must run first. Each list owns heap
// copies of its row texts. Changes to the rows raise a counter that tells the view to rebuild
// them, while the selection is a plain index beside them.
PlatformListRows& PlatformListRows::operator=(PlatformListRows&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  std::free(rows);
  rows = std::exchange(other.rows, nullptr);
  count = std::exchange(other.count, 0);
  capacity = std::exchange(other.capacity, 0);
  return *this;
}

PlatformListRows::~PlatformListRows() {
  Clear();
  std::free(rows);
}

int32_t PlatformListRows::Add(const char* text) {
  if (count == capacity) {
    // Capacity goes 8, 16, 32 and so on, so the ninth row causes the second allocation.
    int32_t grown = capacity ? capacity * 2 : 8;
    void* slots = std::realloc(rows, sizeof(char*) * static_cast<size_t>(grown));
    // A failed realloc leaves the old block valid, so the existing rows and capacity still hold.
    if (!slots) return PLATFORM_LB_ERR;
    rows = static_cast<char**>(slots);
    capacity = grown;
  }
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (!copy) return PLATFORM_LB_ERR;
  std::memcpy(copy, text, size);
  rows[count] = copy;
  return count++;
}

// Frees the texts but keeps the slot array and its capacity, so refilling a list reuses it.
void PlatformListRows::Clear() {
  for (int32_t i = 0; i < count; i++) std::free(rows[i]);
  count = 0;
}

void PlatformPrepareDialog(PlatformDialog* dialog, const PlatformDialogTemplate* dialogTemplate) {
  *dialog = PlatformDialog{};
  dialog->dialogTemplate = dialogTemplate;
  for (int32_t i = 0; i < dialogTemplate->controlCount; i++) {
    const PlatformDialogControl& control = dialogTemplate->controls[i];
    if (control.kind != PLATFORM_CONTROL_LIST_BOX) continue;
    // A ninth list box gets no entry, so PlatformFindList returns null for its id.
    if (dialog->listCount == kPlatformMaxDialogLists) break;
    dialog->lists[dialog->listCount++].id = control.id;
  }
}

void PlatformEndDialog(PlatformDialog* dialog, intptr_t result) {
  dialog->ended = 1;
  dialog->result = result;
}

void PlatformMoveDialog(PlatformDialog* dialog, int32_t x, int32_t y) {
  dialog->x = x;
  dialog->y = y;
}

void PlatformSetDialogFocus(PlatformDialog* dialog, int32_t id) { dialog->focus = id; }

PlatformListBox* PlatformFindList(PlatformDialog* dialog, int32_t id) {
  for (int32_t i = 0; i < dialog->listCount; i++)
    if (dialog->lists[i].id == id) return &dialog->lists[i];
  return nullptr;
}

void PlatformListReset(PlatformDialog* dialog, int32_t id) {
  PlatformListBox* list = PlatformFindList(dialog, id);
  if (!list) return;
  list->rows.Clear();
  // The old index would otherwise point into rows that are gone.
  list->selection = PLATFORM_LB_ERR;
  list->changes++;
}

int32_t PlatformListAdd(PlatformDialog* dialog, int32_t id, const char* text) {
  PlatformListBox* list = PlatformFindList(dialog, id);
  if (!list) return PLATFORM_LB_ERR;
  int32_t row = list->rows.Add(text);
  if (row != PLATFORM_LB_ERR) list->changes++;
  return row;
}

int32_t PlatformListSetSelection(PlatformDialog* dialog, int32_t id, int32_t index) {
  PlatformListBox* list = PlatformFindList(dialog, id);
  if (!list) return PLATFORM_LB_ERR;
  // With 3 rows, indexes 0 to 2 are accepted; 3 or -1 clears the selection. The change counter
  // stays as it is because the rows are the same.
  bool inRange = index >= 0 && index < list->rows.Count();
  list->selection = inRange ? index : PLATFORM_LB_ERR;
  return list->selection;
}

int32_t PlatformListGetSelection(PlatformDialog* dialog, int32_t id) {
  PlatformListBox* list = PlatformFindList(dialog, id);
  return list ? list->selection : PLATFORM_LB_ERR;
}
