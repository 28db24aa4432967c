// The frame pipe's writer: a frame is turned into its own buffer under no lock, so the frame
// loop may fill the buffer it came from as soon as the writer has taken it.
#include "tools/capture/frame_pipe.h"

#include <cstring>
#include <string>

#include "tools/capture/video.h"

namespace capture {
namespace {

void TurnTopDown(const std::vector<uint8_t>& bottomUp, int32_t rows, std::vector<uint8_t>* to) {
  const size_t row = bottomUp.size() / static_cast<size_t>(rows);
  for (int32_t y = 0; y < rows; y++) {
    std::memcpy(to->data() + static_cast<size_t>(y) * row,
                bottomUp.data() + static_cast<size_t>(rows - 1 - y) * row, row);
  }
}

void* WriteFrames(void* argument) {
  FramePipe* pipe = static_cast<FramePipe*>(argument);
  std::unique_lock<std::mutex> hold(pipe->lock);
  for (;;) {
    pipe->changed.wait(hold, [&] { return pipe->handed >= 0 || pipe->closing; });
    if (pipe->handed < 0) return nullptr;  // closing, and every frame written
    // The frame loop waits for the handed buffer to be taken, so it is not filled meanwhile.
    TurnTopDown(pipe->frames[pipe->handed], pipe->rows, &pipe->topDown);
    pipe->handed = -1;
    pipe->changed.notify_all();
    hold.unlock();
    const bool written = WriteFrame(pipe->fd, pipe->topDown.data(), pipe->topDown.size());
    hold.lock();
    if (!written) {
      pipe->failed = true;
      pipe->changed.notify_all();
      return nullptr;
    }
  }
}

}  // namespace

// pthread_create and not std::thread, as for the picture writers: a thread the system cannot
// start is a reason to report, not an exception that ends the run.
bool StartFramePipe(FramePipe* pipe, int fd, size_t frameBytes, int32_t rows,
                    std::string* failure) {
  pipe->fd = fd;
  pipe->rows = rows;
  for (std::vector<uint8_t>& frame : pipe->frames) frame.resize(frameBytes);
  pipe->topDown.resize(frameBytes);
  if (const int error = pthread_create(&pipe->writer, nullptr, WriteFrames, pipe)) {
    *failure = std::string("cannot start a thread to write the frames: ") + std::strerror(error);
    return false;
  }
  pipe->writing = true;
  return true;
}

uint8_t* NextFrameBuffer(FramePipe* pipe) { return pipe->frames[pipe->next].data(); }

bool HandFrame(FramePipe* pipe) {
  std::unique_lock<std::mutex> hold(pipe->lock);
  pipe->changed.wait(hold, [&] { return pipe->handed < 0 || pipe->failed; });
  if (pipe->failed) return false;
  pipe->handed = pipe->next;
  pipe->next ^= 1;
  pipe->changed.notify_all();
  return true;
}

bool FinishFramePipe(FramePipe* pipe) {
  {
    std::lock_guard<std::mutex> hold(pipe->lock);
    pipe->closing = true;
    pipe->changed.notify_all();
  }
  if (pipe->writing) pthread_join(pipe->writer, nullptr);
  pipe->writing = false;
  return !pipe->failed;
}

}  // namespace capture
