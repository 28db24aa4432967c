// Frames into ffmpeg's pipe on a thread of their own: ffmpeg reads a frame while the next is
// drawn, instead of waiting for it. The frame loop fills one of two buffers while the writer
// turns the other top row first and writes it.
//
// Threading: one producer (the frame loop) calls NextFrameBuffer, HandFrame and
// FinishFramePipe; the writer thread only takes handed frames. Every field below the lock is
// touched under it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

#include <string>
#include <vector>

namespace capture {

struct FramePipe {
  int fd = -1;                          // the pipe's writing end
  int32_t rows = 0;
  std::vector<uint8_t> frames[2];       // bottom row first, as OpenGL reads them
  std::vector<uint8_t> topDown;         // the writer's: the frame being written
  int32_t next = 0;                     // the frame loop's buffer to fill next
  pthread_t writer{};
  bool writing = false;                 // the writer thread was started
  std::mutex lock;
  std::condition_variable changed;
  int32_t handed = -1;                  // the buffer waiting for the writer, or -1
  bool closing = false;
  bool failed = false;                  // a write failed: ffmpeg stopped reading
};

// Makes the buffers for frames of frameBytes in rows rows and starts the writer on fd. False,
// with the system's reason in failure, when the writer thread cannot be started.
bool StartFramePipe(FramePipe* pipe, int fd, size_t frameBytes, int32_t rows,
                    std::string* failure);

// The buffer to draw the next frame into: free, since the writer has taken it.
uint8_t* NextFrameBuffer(FramePipe* pipe);

// Hands the filled buffer to the writer, waiting until the one before is taken. False once a
// write has failed.
bool HandFrame(FramePipe* pipe);

// Waits until every frame handed is written and stops the writer; the pipe itself stays open.
// False when a write failed.
bool FinishFramePipe(FramePipe* pipe);

}  // namespace capture
