// Loose files on disk, beyond what the C library's stdio offers.
#pragma once

#include <cstdint>

// The size in bytes of the regular file at path, or -1 when there is none: the path is missing,
// names a folder (which has a size too, but no bytes to read), or the file is 2 GiB or larger.
int32_t PlatformRegularFileSize(const char* path);
