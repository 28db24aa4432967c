// The folder where the program keeps the files it writes for its user (the sound log).
//
// Windows: Emberbox in the user's local application data folder. Elsewhere: emberbox in
// $XDG_STATE_HOME when that is an absolute path, else in ~/.local/state.
#pragma once

#include <cstddef>
#include <cstdint>

// Separates a folder from the name of a file in it.
extern const char PlatformPathSeparator;

// Writes the folder's path, without a trailing separator, into folder. Returns 1, or 0 when the
// user has no such area or the path does not fit in size bytes; *reason then says which, in
// words for a message ("HOME is not set", "HOME is empty", "HOME is not an absolute path",
// "File name too long").
int32_t PlatformUserFolder(char* folder, size_t size, const char** reason);

// Makes folder and every missing folder above it. Returns 0 when folder then exists as a
// folder, otherwise the errno value of what went wrong (ENOTDIR where a file stands in the way).
int PlatformMakeFolders(const char* folder);
