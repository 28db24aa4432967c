// The embedded files' bytes, which the build linked into the program as arrays.
#include "platform/embedded_files.h"

const uint8_t* PlatformEmbeddedFileBytes(const PlatformEmbeddedFile& file) { return file.data; }
