// Writes the setup dialog's resource script, app/setup_dialog.rc, from SetupDialogTemplate: the
// Windows build makes its dialog from that resource, the other builds lay the template out
// themselves, so the one definition in app/setup_dialog.cpp is the source of both.
// Usage: make_dialog_script OUT.rc
#include <cstdio>
#include <string>

#include "app/setup_dialog.h"
#include "tools/tool-files/tool_files.h"

namespace {

// The script's string syntax: a quote inside is written twice.
std::string Quoted(const char* text) {
  std::string quoted = "\"";
  for (const char* c = text ? text : ""; *c; ++c) {
    quoted += *c;
    if (*c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string Place(const PlatformDialogControl& control) {
  return std::to_string(control.x) + ", " + std::to_string(control.y) + ", " +
         std::to_string(control.width) + ", " + std::to_string(control.height);
}

// One statement per control, in template order; each kind with the styles its platform view
// gives it.
std::string Statement(const PlatformDialogControl& control) {
  const std::string id = std::to_string(control.id);
  switch (control.kind) {
    case PLATFORM_CONTROL_DEFAULT_BUTTON:
      return "DEFPUSHBUTTON " + Quoted(control.text) + ", " + id + ", " + Place(control);
    case PLATFORM_CONTROL_ICON:
      return "ICON " + std::to_string(SETUP_ICON_RESOURCE) + ", " + id + ", " + Place(control) +
             ", SS_SUNKEN | WS_BORDER";
    case PLATFORM_CONTROL_LABEL:
      return "LTEXT " + Quoted(control.text) + ", " + id + ", " + Place(control);
    case PLATFORM_CONTROL_GROUP_BOX:
      return "GROUPBOX " + Quoted(control.text) + ", " + id + ", " + Place(control);
    case PLATFORM_CONTROL_LIST_BOX:
      return "LISTBOX " + id + ", " + Place(control) +
             ", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_TABSTOP";
  }
  return "";
}

std::string Script(const PlatformDialogTemplate& layout) {
  std::string script =
      "// The setup dialog's resource, made by tools/assets/make_dialog_script from\n"
      "// SetupDialogTemplate (app/setup_dialog.cpp); tools/make-assets remakes it.\n";
  script += std::to_string(layout.resourceId) + " DIALOG 0, 0, " + std::to_string(layout.width) +
            ", " + std::to_string(layout.height) + "\n";
  script += "STYLE DS_MODALFRAME | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU\n";
  script += "CAPTION " + Quoted(layout.caption) + "\n";
  script += "FONT " + std::to_string(layout.fontPoints) + ", \"System\"\n";
  script += "BEGIN\n";
  for (int32_t i = 0; i < layout.controlCount; i++) {
    script += "  " + Statement(layout.controls[i]) + "\n";
  }
  return script + "END\n";
}

}  // namespace

int main(int argc, char** argv) {
  toolfiles::StartTool("make_dialog_script", 1);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_dialog_script OUT.rc\n");
    return 2;
  }
  const std::string script = Script(SetupDialogTemplate);
  toolfiles::Output out;
  std::string error;
  if (!toolfiles::BeginOutput(argv[1], &out, &error)) {
    std::fprintf(stderr, "make_dialog_script: %s\n", error.c_str());
    return 1;
  }
  toolfiles::Write(&out, script.data(), script.size());
  if (!toolfiles::FinishOutput(&out, &error)) {
    std::fprintf(stderr, "make_dialog_script: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
