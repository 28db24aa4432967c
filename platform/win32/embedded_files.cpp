// The embedded files' bytes: the executable's resources of type "FILES".
#include "platform/embedded_files.h"

#include "win32.h"

// Resources stay loaded and locked for the whole run; there is nothing to release.
const uint8_t* PlatformEmbeddedFileBytes(const PlatformEmbeddedFile& file) {
  HMODULE module = ProgramModule();
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(file.id), "FILES");
  if (!resource) return nullptr;
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) return nullptr;
  return static_cast<const uint8_t*>(LockResource(loaded));
}
