// DirectSound for the audio files of the Win32 backend, and how its devices are named: a device
// is opened by its GUID, written as text.
#pragma once

#include "win32.h"

#include <mmsystem.h>
#include <dsound.h>

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and its terminator.
constexpr int kGuidTextSize = 39;

void FormatGuid(const GUID& guid, char (&text)[kGuidTextSize]);
// False when text is not a GUID written by FormatGuid.
bool ParseGuid(const char* text, GUID* guid);
