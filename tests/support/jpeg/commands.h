// What the tests of the encoders and of the jpeg-decode tool share: temporary folders and shell
// commands, on the Linux machine only.
#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; returns its exit status, or -1 if it could not run or was killed.
int RunCommand(const std::string& command);
