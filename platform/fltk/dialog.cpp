// Modal dialogs through FLTK: the view of platform/dialog.h. It builds one widget per control of
// the template, scaled from dialog units by the dialog font, passes the viewer's actions to the
// dialog procedure as messages, and after every message shows the state the procedure left.
#include "platform/dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/end_requests.h"
#include "platform/fltk/display.h"

namespace {

// Pixels per dialog unit, measured from the dialog font the way the system's own platform
// does: a quarter of the average character width across, an eighth of the line height down.
struct DialogUnits {
  double x, y;

  int32_t Across(int32_t units) const { return static_cast<int32_t>(std::lround(units * x)); }
  int32_t Down(int32_t units) const { return static_cast<int32_t>(std::lround(units * y)); }
};

struct ListView {
  Fl_Hold_Browser* browser;
  int32_t id;
  int32_t shownChanges;  // the list's change count the browser shows
};

struct DialogView {
  PlatformDialog state;
  PlatformDialogProcedure procedure = nullptr;
  std::unique_ptr<Fl_Double_Window> window;
  std::vector<ListView> lists;
  std::vector<std::pair<int32_t, Fl_Widget*>> addressable;  // control id and widget
  std::unique_ptr<Fl_RGB_Image> icon;
  std::unique_ptr<Fl_Image> iconInBox;  // the icon scaled to its control
  int32_t focusGiven = -1;  // the focus the procedure last asked for, which has been given
};

// A frame with its caption standing in the top edge, as group boxes are drawn.
class GroupFrame : public Fl_Box {
 public:
  GroupFrame(int x, int y, int w, int h, const char* text) : Fl_Box(x, y, w, h, text) {}

  void draw() override {
    fl_font(labelfont(), labelsize());
    int captionHeight = fl_height();
    int top = y() + captionHeight / 2;
    draw_box(FL_ENGRAVED_FRAME, x(), top, w(), h() - (top - y()), color());
    if (!label()) return;
    int captionWidth = static_cast<int>(fl_width(label()));
    fl_color(color());
    fl_rectf(x() + 6, y(), captionWidth + 4, captionHeight);
    fl_color(labelcolor());
    fl_draw(label(), x() + 8, y() + fl_height() - fl_descent());
  }
};

DialogUnits MeasureUnits(int fontSize) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  fl_font(FL_HELVETICA, fontSize);
  double averageWidth = fl_width(kAlphabet) / 52.0;
  return {averageWidth / 4.0, fl_height() / 8.0};
}

Fl_Widget* FindWidget(DialogView& view, int32_t id) {
  for (auto& [controlId, widget] : view.addressable)
    if (controlId == id) return widget;
  return nullptr;
}

void ShowListState(ListView& list, PlatformListBox& state) {
  if (list.shownChanges != state.changes) {
    list.browser->clear();
    for (int32_t row = 0; row < state.rows.Count(); row++) list.browser->add(state.rows.Row(row));
    list.shownChanges = state.changes;
  }
  if (state.selection >= 0) {
    list.browser->select(state.selection + 1);
  } else {
    list.browser->deselect();
  }
}

void ShowState(DialogView& view) {
  for (ListView& list : view.lists) ShowListState(list, *PlatformFindList(&view.state, list.id));
  if (view.window->x() != view.state.x || view.window->y() != view.state.y)
    view.window->position(view.state.x, view.state.y);
  // Focus is given once when asked for; after that the viewer moves it where they like.
  if (view.state.focus != view.focusGiven && view.window->shown()) {
    if (Fl_Widget* focus = FindWidget(view, view.state.focus)) focus->take_focus();
    view.focusGiven = view.state.focus;
  }
  if (view.state.ended) view.window->hide();
}

void Send(DialogView& view, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  view.procedure(&view.state, message, wParam, lParam);
  ShowState(view);
}

void OnButton(Fl_Widget* widget, void* data) {
  auto* view = static_cast<DialogView*>(data);
  for (auto& [id, addressed] : view->addressable)
    if (addressed == widget)
      return Send(*view, PLATFORM_WM_COMMAND, PlatformCommand(id, PLATFORM_BN_CLICKED), 0);
}

void OnListSelection(Fl_Widget* widget, void* data) {
  auto* view = static_cast<DialogView*>(data);
  for (ListView& list : view->lists) {
    if (list.browser != widget) continue;
    PlatformListBox& state = *PlatformFindList(&view->state, list.id);
    int row = list.browser->value();
    // A single-selection list never loses its selection to a click on empty space.
    if (row == 0) return ShowListState(list, state);
    state.selection = row - 1;
    return Send(*view, PLATFORM_WM_COMMAND, PlatformCommand(list.id, PLATFORM_LBN_SELCHANGE), 0);
  }
}

// Escape arrives as a shortcut nobody took: it is the Cancel command, which the procedure may
// ignore. Anything else here is the close box.
void OnWindow(Fl_Widget*, void* data) {
  auto* view = static_cast<DialogView*>(data);
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
    return Send(*view, PLATFORM_WM_COMMAND, PlatformCommand(PLATFORM_IDCANCEL, 0), 0);
  Send(*view, PLATFORM_WM_SYSCOMMAND, PLATFORM_SC_CLOSE, 0);
}

// A request from outside to end the program closes the dialog as its close box does.
void OnEndRequest(int fd, void* data) {
  char bytes[16];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
  Send(*static_cast<DialogView*>(data), PLATFORM_WM_SYSCOMMAND, PLATFORM_SC_CLOSE, 0);
}

Fl_Widget* MakeControl(DialogView& view, const PlatformDialogControl& control,
                       const DialogUnits& units, int fontSize) {
  int x = units.Across(control.x), y = units.Down(control.y);
  int w = units.Across(control.width), h = units.Down(control.height);
  switch (control.kind) {
    case PLATFORM_CONTROL_DEFAULT_BUTTON: {
      auto* button = new Fl_Return_Button(x, y, w, h, control.text);
      button->callback(OnButton, &view);
      return button;
    }
    case PLATFORM_CONTROL_ICON: {
      auto* box = new Fl_Box(FL_DOWN_BOX, x, y, w, h, nullptr);
      if (view.icon) {
        view.iconInBox.reset(view.icon->copy(w - 4, h - 4));
        box->image(view.iconInBox.get());
      }
      return box;
    }
    case PLATFORM_CONTROL_LABEL: {
      auto* label = new Fl_Box(x, y, w, h, control.text);
      label->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
      return label;
    }
    case PLATFORM_CONTROL_GROUP_BOX:
      return new GroupFrame(x, y, w, h, control.text);
    case PLATFORM_CONTROL_LIST_BOX: {
      auto* browser = new Fl_Hold_Browser(x, y, w, h);
      browser->format_char(0);  // rows are plain text, never formatting codes
      browser->has_scrollbar(Fl_Browser_::VERTICAL);  // long rows are cut, not scrolled
      browser->textsize(fontSize);
      browser->when(FL_WHEN_CHANGED);
      browser->callback(OnListSelection, &view);
      view.lists.push_back({browser, control.id, -1});
      return browser;
    }
  }
  return nullptr;
}

void BuildWindow(DialogView& view, const PlatformDialogTemplate& dialogTemplate) {
  int fontSize = static_cast<int>(std::lround(dialogTemplate.fontPoints * 96.0 / 72.0));
  DialogUnits units = MeasureUnits(fontSize);
  view.state.width = units.Across(dialogTemplate.width);
  view.state.height = units.Down(dialogTemplate.height);
  view.state.screenWidth = Fl::w();
  view.state.screenHeight = Fl::h();
  if (const PlatformDialogIcon* icon = dialogTemplate.icon)
    view.icon = std::make_unique<Fl_RGB_Image>(icon->pixels, icon->width, icon->height, 3);

  view.window = std::make_unique<Fl_Double_Window>(view.state.width, view.state.height,
                                                   dialogTemplate.caption);
  view.window->xclass(dialogTemplate.windowClass);
  if (view.icon) view.window->icon(view.icon.get());
  for (int32_t i = 0; i < dialogTemplate.controlCount; i++) {
    const PlatformDialogControl& control = dialogTemplate.controls[i];
    Fl_Widget* widget = MakeControl(view, control, units, fontSize);
    if (!widget) continue;  // a kind this view does not know
    widget->labelsize(fontSize);
    if (control.id >= 0) view.addressable.push_back({control.id, widget});
  }
  view.window->end();
  view.window->set_modal();
  view.window->callback(OnWindow, &view);
}

}  // namespace

// The display is opened here already, so that one that cannot be reached is said before the
// audio libraries have their say about the devices they find missing.
const char* PlatformDialogDisplayProblem() {
  if (const char* problem = FltkDisplayProblem()) return problem;
  OpenFltkDisplay();
  return FltkDisplayProblem();
}

intptr_t PlatformDialogBox(const PlatformDialogTemplate* dialogTemplate,
                           PlatformDialogProcedure procedure, intptr_t initParam) {
  if (!OpenFltkDisplay()) return -1;

  DialogView view;
  PlatformPrepareDialog(&view.state, dialogTemplate);
  view.procedure = procedure;
  BuildWindow(view, *dialogTemplate);
  view.window->position(0, 0);
  Send(view, PLATFORM_WM_INITDIALOG, 0, initParam);
  const int endRequests = PlatformEndRequestFd();
  if (endRequests >= 0) Fl::add_fd(endRequests, FL_READ, OnEndRequest, &view);
  if (!view.state.ended && PlatformEndRequested())
    Send(view, PLATFORM_WM_SYSCOMMAND, PLATFORM_SC_CLOSE, 0);
  if (!view.state.ended) view.window->show();
  ShowState(view);
  while (!view.state.ended && view.window->shown()) Fl::wait();
  if (endRequests >= 0) Fl::remove_fd(endRequests);
  view.window->hide();
  Fl::flush();
  return view.state.ended ? view.state.result : 0;
}
