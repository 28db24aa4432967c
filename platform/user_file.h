// The files the program keeps for its user (the sound log), in the folder of
// platform/user_folder.h, written so that nobody else can plant them or redirect them: a folder
// that others could write into is not used, and a link where the file goes is never followed.
//
// Each operation returns null when it succeeded, else the reason as a short text ("Permission
// denied", "it is a symbolic link"), valid until the next call.
#pragma once

#include <cstddef>

// After PlatformMakeFolders: the folder must belong to the user and be writable by nobody else.
// On Windows, whose folders are guarded by their own access lists, any folder is taken.
const char* PlatformCheckUserFolder(const char* folder);

// Puts a new file holding the bytes at path, in place of the file that was there: written
// beside it and renamed over it, so that either the old file or the whole new one is there. A
// symbolic link, or anything but a regular file, at path is refused and left alone.
const char* PlatformReplaceUserFile(const char* path, const void* bytes, size_t count);

// Appends the bytes to the regular file at path; anything else there (a symbolic link, a FIFO,
// a device, nothing) is refused.
const char* PlatformAppendUserFile(const char* path, const void* bytes, size_t count);
