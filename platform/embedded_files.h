// The data files the build embedded into the executable: the table of them and their bytes.
// The build generates the table from the source tree's folder Files/ (cmake/EmbedFiles.cmake);
// a file that is not there when the build runs has no entry. Where the executable carries
// resources (Windows), the bytes are its resources of type "FILES" under the entry's id.
#pragma once

#include <cstdint>

struct PlatformEmbeddedFile {
  int32_t id;           // resource number: 500 font strip, 501 beep, 502 music module
  int32_t size;         // bytes
  const char* name;     // the name callers ask for, such as "Files\\Beep.pcm"
  const uint8_t* data;  // size bytes linked into the program, or null when they are resources
};

extern const PlatformEmbeddedFile PlatformEmbeddedFiles[];
extern const int32_t PlatformEmbeddedFileCount;

// The file's bytes, read-only and valid for the whole run, or null when they cannot be had
// (a resource that cannot be found, loaded or locked).
const uint8_t* PlatformEmbeddedFileBytes(const PlatformEmbeddedFile& file);
