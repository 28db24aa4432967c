// A fresh directory per test under the test's temporary folder, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Gives each test its own directory, which is left in place afterwards, and reads back whole
// files.
inline std::string MakeScratchDirectory() {
  std::string pattern = testing::TempDir() + "kss-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  // mkdtemp needs a zero-terminated buffer it can write to, since it replaces the X's in place.
  path.push_back('\0');
  if (!mkdtemp(path.data())) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  return std::string(path.data());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  // A missing file gives an empty result, not an error.
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

inline std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Follows links, so a dangling one counts as absent.
inline bool FileExists(const std::string& path) { return std::ifstream(path).good(); }
