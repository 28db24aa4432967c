// The state side of dialogs: what a dialog procedure changes and the view then shows.
#include "platform/dialog.h"

void PlatformPrepareDialog(PlatformDialog* dialog, const PlatformDialogTemplate* dialogTemplate) {
  *dialog = PlatformDialog{};
  dialog->dialogTemplate = dialogTemplate;
  for (int32_t i = 0; i < dialogTemplate->controlCount; i++) {
    const PlatformDialogControl& control = dialogTemplate->controls[i];
    if (control.kind == PLATFORM_CONTROL_LIST_BOX) dialog->lists.push_back({control.id, {}});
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
  for (PlatformListBox& list : dialog->lists)
    if (list.id == id) return &list;
  return nullptr;
}

void PlatformListReset(PlatformDialog* dialog, int32_t id) {
  PlatformListBox* list = PlatformFindList(dialog, id);
  if (!list) return;
  list->rows.clear();
  list->selection = PLATFORM_LB_ERR;
  list->changes++;
}

int32_t PlatformListAdd(PlatformDialog* dialog, int32_t id, const char* text) {
  PlatformListBox* list = PlatformFindList(dialog, id);
  if (!list) return PLATFORM_LB_ERR;
  list->rows.emplace_back(text);
  list->changes++;
  return static_cast<int32_t>(list->rows.size()) - 1;
}

int32_t PlatformListSetSelection(PlatformDialog* dialog, int32_t id, int32_t index) {
  PlatformListBox* list = PlatformFindList(dialog, id);
  if (!list) return PLATFORM_LB_ERR;
  bool inRange = index >= 0 && index < static_cast<int32_t>(list->rows.size());
  list->selection = inRange ? index : PLATFORM_LB_ERR;
  return list->selection;
}

int32_t PlatformListGetSelection(PlatformDialog* dialog, int32_t id) {
  PlatformListBox* list = PlatformFindList(dialog, id);
  return list ? list->selection : PLATFORM_LB_ERR;
}
