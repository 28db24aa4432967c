// The Windows build's setup dialog is resource 101 of app/setup_dialog.rc, the other builds lay
// out SetupDialogTemplate themselves: the two must describe the same dialog, control by control.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/setup_dialog.h"

namespace {

// Controls are compared by position in the test below, so these fields hold the numbers as read,
// with no sorting or lookup by id.
struct ScriptControl {
  PlatformControlKind kind;
  int32_t id, x, y, width, height;
  std::string text;
};

// Fields whose statement is not found keep their zero or empty defaults, so a missing line shows
// up as a failed comparison rather than as an error in the reader.
struct Script {
  int32_t dialogId = 0, width = 0, height = 0, fontPoints = 0;
  std::string caption, fontName;
  int32_t iconId = 0;  // the icon the icon control shows
  std::vector<ScriptControl> controls;
};

// Reads the statements the dialog uses, one per line, as the script writes them.
Script ReadScript(const char* path) {
  std::ifstream file(path);
  // A failed open does not stop the reader: it returns an empty Script, and the test goes on to
  // fail on the values as well.
  EXPECT_TRUE(file.good()) << path;
  // Each pattern must match the whole line, so a line with even one extra trailing space is passed
  // over silently. Here the dialog's origin must also be written as 0, 0.
  const std::regex dialog(R"(^(\d+) DIALOG 0, 0, (\d+), (\d+)$)");
  const std::regex caption(R"re(^CAPTION "(.*)"$)re");
  const std::regex font(R"re(^FONT (\d+), "(.*)"$)re");
  // These statements carry their text before the id, and the id may be negative, as in -1.
  const std::regex textControl(
      R"re(^\s+(DEFPUSHBUTTON|LTEXT|GROUPBOX) "(.*)", (-?\d+), (\d+), (\d+), (\d+), (\d+)$)re");
  // An icon has two leading numbers: first the icon resource, then the control's own id.
  const std::regex icon(R"(^\s+ICON (\d+), (-?\d+), (\d+), (\d+), (\d+), (\d+), .*$)");
  const std::regex list(R"(^\s+LISTBOX (\d+), (\d+), (\d+), (\d+), (\d+), (.*)$)");
  Script script;
  std::string line;
  std::smatch m;
  // Captures m by reference, so it reads the groups of whichever pattern matched last.
  auto number = [&m](int i) { return std::stoi(m[i].str()); };
  // The groups in m point into line, so each branch copies what it needs before the next getline
  // overwrites the text.
  while (std::getline(file, line)) {
    if (std::regex_match(line, m, dialog)) {
      script.dialogId = number(1);
      script.width = number(2);
      script.height = number(3);
    } else if (std::regex_match(line, m, caption)) {
      script.caption = m[1];
    } else if (std::regex_match(line, m, font)) {
      script.fontPoints = number(1);
      script.fontName = m[2];
    } else if (std::regex_match(line, m, textControl)) {
      PlatformControlKind kind = m[1] == "DEFPUSHBUTTON" ? PLATFORM_CONTROL_DEFAULT_BUTTON
                                 : m[1] == "LTEXT"       ? PLATFORM_CONTROL_LABEL
                                                         : PLATFORM_CONTROL_GROUP_BOX;
      script.controls.push_back(
          {kind, number(3), number(4), number(5), number(6), number(7), m[2]});
    } else if (std::regex_match(line, m, icon)) {
      script.iconId = number(1);
      script.controls.push_back(
          {PLATFORM_CONTROL_ICON, number(2), number(3), number(4), number(5), number(6), ""});
    } else if (std::regex_match(line, m, list)) {
      // Single selection, a border, a scroll bar, a tab stop, no integral height, notifying.
      for (const char* style : {"LBS_NOTIFY", "LBS_NOINTEGRALHEIGHT", "WS_BORDER", "WS_VSCROLL",
                                "WS_TABSTOP"}) {
        // A substring search leaves the order of the styles free and lets others stand beside
        // them.
        EXPECT_NE(m[6].str().find(style), std::string::npos) << line;
      }
      EXPECT_EQ(m[6].str().find("LBS_MULTIPLESEL"), std::string::npos) << line;
      script.controls.push_back(
          {PLATFORM_CONTROL_LIST_BOX, number(1), number(2), number(3), number(4), number(5), ""});
    }
  }
  return script;
}

TEST(DialogResource, HoldsTheSetupDialogsTemplate) {
  Script script = ReadScript(RESOURCE_SCRIPT);
  const PlatformDialogTemplate& layout = SetupDialogTemplate;
  EXPECT_EQ(script.dialogId, layout.resourceId);
  EXPECT_EQ(script.dialogId, SETUP_DIALOG_RESOURCE);
  EXPECT_EQ(script.width, layout.width);
  EXPECT_EQ(script.height, layout.height);
  EXPECT_EQ(script.caption, layout.caption);
  EXPECT_EQ(script.fontPoints, layout.fontPoints);
  EXPECT_EQ(script.fontName, "System");
  EXPECT_EQ(script.iconId, SETUP_ICON_RESOURCE);
  // Stops the test here on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(script.controls.size(), static_cast<size_t>(layout.controlCount));
  for (int32_t i = 0; i < layout.controlCount; i++) {
    const PlatformDialogControl& wanted = layout.controls[i];
    const ScriptControl& found = script.controls[i];
    SCOPED_TRACE(testing::Message() << "control " << i);
    EXPECT_EQ(found.kind, wanted.kind);
    EXPECT_EQ(found.id, wanted.id);
    EXPECT_EQ(found.x, wanted.x);
    EXPECT_EQ(found.y, wanted.y);
    EXPECT_EQ(found.width, wanted.width);
    EXPECT_EQ(found.height, wanted.height);
    // The reader stores an empty string for icons and lists, so a null text in the template counts
    // as equal to it.
    EXPECT_EQ(found.text, wanted.text ? wanted.text : "");
  }
}

}  // namespace
