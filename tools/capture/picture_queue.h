// Pictures written on worker threads: compressing a PNG costs more than drawing the frame, so
// the next frames are drawn while earlier ones are written. Every buffer is made at the start;
// the frame loop only waits when all of them are still being written.
//
// Threading: one producer (the frame loop) calls NextPicture, QueuePicture and FinishPictures;
// the workers only take queued pictures and hand their buffers back.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace capture {

struct PictureSlot {
  // Filled with 4 bytes per pixel (blue, green, red, alpha), bottom row first; the worker
  // packs them into 3 (red, green, blue) in place before writing.
  std::vector<uint8_t> pixels;
  std::vector<char> path;       // zero-terminated, room for any path the queue was made for
  enum State { kFree, kFilling, kQueued, kWriting } state = kFree;
};

struct PictureQueue {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<PictureSlot> slots;
  std::vector<pthread_t> workers;
  std::mutex lock;
  std::condition_variable changed;  // any slot changed state, or the queue is closing
  bool closing = false;
  std::string failure;  // why the first picture that failed could not be written; "" while all went well
};

// Makes slots buffers of width x height pixels with paths of up to pathLength characters and
// starts the workers. False, with the system's reason in failure, when a worker cannot be
// started (the ones that were are stopped again).
bool StartPictures(PictureQueue* queue, int32_t width, int32_t height, size_t pathLength,
                   int32_t workerCount, int32_t slotCount);

// A free slot to fill (waiting for one if need be), or null once a write has failed.
PictureSlot* NextPicture(PictureQueue* queue);

// Hands a filled slot to the workers.
void QueuePicture(PictureQueue* queue, PictureSlot* slot);

// Waits until every queued picture is written and stops the workers. Returns false, with
// failure set, when any picture could not be written.
bool FinishPictures(PictureQueue* queue);

}  // namespace capture
