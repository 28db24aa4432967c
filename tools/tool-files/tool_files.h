// Files for the command-line tools, handled so that no run destroys a file or leaves a lying one.
//
// Inputs are read only when they are regular files of a bounded size, and never past that size
// (a device or a growing file cannot make a tool read without end). Outputs are written under a
// temporary name in the output's own folder and renamed over the output only once they are
// complete and flushed: until then an output that was there stays as it was, and whatever
// happens, only the tool's own temporary file is ever removed. SIGINT, SIGTERM, SIGHUP, SIGPIPE
// and SIGXFSZ remove the temporary files before the tool ends of the signal, and so does running
// out of memory once StartTool has been called; a program the tool runs to write one of them
// (SpawnChild) is ended and waited for first, so nothing writes into a removed file afterwards.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace toolfiles {

inline constexpr size_t kMiB = size_t{1} << 20;

// The first call of a tool's main. Makes sure descriptors 0, 1 and 2 are open (on /dev/null
// where one was closed), so that no file the tool opens becomes its standard output or error
// and receives what is printed. From then on, an allocation that fails says "TOOL: out of
// memory" on standard error, removes the temporary files and ends the tool with
// outOfMemoryStatus.
void StartTool(const char* tool, int outOfMemoryStatus);

// Whether the two paths name one file (the same device and inode, through any link or
// spelling of the names). False when either does not exist.
bool SameFile(const char* path, const char* other);

// Reads the regular file path whole into *bytes. False, with a one-line reason in *error, when
// it cannot be opened or read, is not a regular file (a folder, a device, a FIFO), or holds more
// than limit bytes; the check comes before anything is read.
bool ReadInput(const char* path, size_t limit, std::vector<uint8_t>* bytes, std::string* error);

// An output file being written: file is the temporary file, beside path.
struct Output {
  std::string path;       // where the finished output goes
  std::string temporary;  // the file being written; "" when there is none
  std::FILE* file = nullptr;
  int slot = -1;          // where the signal handler finds temporary
  int writeError = 0;     // errno of the first write that failed; 0 while all went well
  bool durable = true;    // FinishOutput waits until the bytes are on the disk
};

// Checks that path can be replaced by a regular file (nothing there, or a regular file, or a
// symbolic link to one, which the new file then replaces without its target being written) and
// creates the temporary file. False, with the reason in *error, when path names a folder, a
// device, a FIFO or a socket, or the temporary file cannot be made.
bool BeginOutput(const std::string& path, Output* out, std::string* error);

// Appends count bytes to the temporary file. False once any write has failed (the reason is
// kept in out->writeError for FinishOutput).
bool Write(Output* out, const void* bytes, size_t count);

// Flushes the temporary file (to the disk when out->durable), closes it and renames it over path. False, with the
// reason (strerror) in *error, when any of that fails; the temporary file is then removed.
bool FinishOutput(Output* out, std::string* error);

// Closes and removes the temporary file; path is left as it was.
void AbandonOutput(Output* out);

// Starts the program at path with argv (null-terminated) and the environment, without a shell,
// its standard input and output from inFd and outFd when those are 0 or more (else the tool's
// own). Until WaitChild, a signal that ends the tool kills the child and waits for it before
// the temporary files are removed. One child at a time. False, with errno's reason in *error,
// when it cannot be started.
bool SpawnChild(const std::string& path, char* const argv[], int inFd, int outFd, pid_t* child,
                std::string* error);

// Waits for the child and returns its status as waitpid gives it; -1 when it cannot be waited
// for.
int WaitChild(pid_t child);

}  // namespace toolfiles
