// Folders and environment of a test's own, the same on Linux, Windows and under Node: a fresh
// folder under the system's temporary folder (mkdtemp is POSIX only), and setting a variable.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

// A new folder named prefix and a random number; ctest runs test programs side by side, so a
// name that is taken is tried again with another number. Aborts when none can be made.
inline std::string MakeScratchFolder(const std::string& prefix) {
  std::random_device random;
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) std::abort();
  for (int attempt = 0; attempt < 100; attempt++) {
    const std::filesystem::path folder = temporary / (prefix + std::to_string(random()));
    if (std::filesystem::create_directory(folder, error)) return folder.string();
  }
  std::abort();
}

inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}
