// The program's icon: a small flame, drawn in code so that no image file is needed.
#pragma once

#include "platform/dialog.h"

const PlatformDialogIcon* ProgramIcon();
