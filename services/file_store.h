// The file store: the program's data files by name. Names in the built-in table ("Files\\...")
// are served from bytes embedded in the executable, any other name is read from disk (a
// backslash in such a name is a path separator). Main thread only.
#pragma once

#include <cstdint>

struct RgbImage;

// The file's bytes, valid until CloseFile, or null when it cannot be had. Names are at most
// 255 characters; case is ignored when they are matched against the built-in table.
const uint8_t* OpenFile(const char* name);

// Closes the file whose bytes start at data. A pointer that no open file has is ignored.
void CloseFile(const uint8_t* data);

// Size in bytes: the table's size for a built-in name, otherwise the file system's, or 0 when
// it cannot report one.
int32_t GetFileSize(const char* name);

// A private copy of "Files\\" + name, to be released with delete[], or null. *length receives
// the file's size, 0 when the file is missing or empty.
uint8_t* LoadFileCopy(const char* name, int32_t* length);

// The decoded picture of the JPEG file "Files\\" + name, owned by the caller, or null.
RgbImage* LoadImage(const char* name);
