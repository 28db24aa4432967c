// The picture queue: slots go free -> filling (frame loop) -> queued -> writing (a worker) ->
// free. One lock guards every state change; the pixels are touched outside it by whoever holds
// the slot.
#include "tools/capture/picture_queue.h"

#include <cstring>

#include "tools/capture/png_file.h"

namespace capture {
namespace {

PictureSlot* FindSlot(PictureQueue* queue, PictureSlot::State state) {
  for (PictureSlot& slot : queue->slots) {
    if (slot.state == state) return &slot;
  }
  return nullptr;
}

// Blue, green, red, alpha to red, green, blue, front to back in one buffer: pixel i goes to
// bytes 3i..3i+2, which held only pixels already read (3i + 2 < 4i + 4).
void PackToRgb(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const uint8_t blue = pixels[4 * i], green = pixels[4 * i + 1], red = pixels[4 * i + 2];
    pixels[3 * i] = red;
    pixels[3 * i + 1] = green;
    pixels[3 * i + 2] = blue;
  }
}

void WritePictures(PictureQueue* queue) {
  std::unique_lock<std::mutex> hold(queue->lock);
  for (;;) {
    PictureSlot* slot = nullptr;
    queue->changed.wait(hold, [&] {
      slot = FindSlot(queue, PictureSlot::kQueued);
      return slot || queue->closing;
    });
    if (!slot) return;  // closing, and nothing left to write
    slot->state = PictureSlot::kWriting;
    hold.unlock();
    PackToRgb(slot->pixels.data(), static_cast<size_t>(queue->width) * queue->height);
    std::string error;
    const bool written =
        WritePng(slot->path.data(), slot->pixels.data(), queue->width, queue->height, &error);
    hold.lock();
    if (!written && queue->failure.empty()) queue->failure = error;
    slot->state = PictureSlot::kFree;
    queue->changed.notify_all();
  }
}

void* RunWriter(void* queue) {
  WritePictures(static_cast<PictureQueue*>(queue));
  return nullptr;
}

}  // namespace

// pthread_create and not std::thread: a thread the system cannot start (no memory for its
// stack, a process limit) is a reason to report, not an exception that ends the run.
bool StartPictures(PictureQueue* queue, int32_t width, int32_t height, size_t pathLength,
                   int32_t workerCount, int32_t slotCount) {
  queue->width = width;
  queue->height = height;
  queue->slots.resize(static_cast<size_t>(slotCount));
  for (PictureSlot& slot : queue->slots) {
    slot.pixels.resize(static_cast<size_t>(width) * height * 4);
    slot.path.resize(pathLength + 1);
  }
  queue->workers.reserve(static_cast<size_t>(workerCount));
  for (int32_t i = 0; i < workerCount; i++) {
    pthread_t worker;
    if (const int error = pthread_create(&worker, nullptr, RunWriter, queue)) {
      FinishPictures(queue);
      queue->failure = std::string("cannot start a thread to write the pictures: ") +
                       std::strerror(error);
      return false;
    }
    queue->workers.push_back(worker);
  }
  return true;
}

PictureSlot* NextPicture(PictureQueue* queue) {
  std::unique_lock<std::mutex> hold(queue->lock);
  PictureSlot* slot = nullptr;
  queue->changed.wait(hold, [&] {
    slot = FindSlot(queue, PictureSlot::kFree);
    return slot || !queue->failure.empty();
  });
  if (!queue->failure.empty()) return nullptr;
  slot->state = PictureSlot::kFilling;
  return slot;
}

void QueuePicture(PictureQueue* queue, PictureSlot* slot) {
  std::lock_guard<std::mutex> hold(queue->lock);
  slot->state = PictureSlot::kQueued;
  queue->changed.notify_all();
}

bool FinishPictures(PictureQueue* queue) {
  {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->closing = true;
    queue->changed.notify_all();
  }
  // Workers drain the queue before they see the close.
  for (pthread_t worker : queue->workers) pthread_join(worker, nullptr);
  queue->workers.clear();
  return queue->failure.empty();
}

}  // namespace capture
