// The looping buffer over SDL2's audio devices: SDL pulls the device's bytes through a callback,
// which plays them out of a ring in memory (platform/audio_ring.h); the owner's streaming thread
// rewrites the ring behind it; what works on the ring alone is platform/audio_ring_stream.cpp's.
//
// Each open stream holds one reference on SDL's audio subsystem, so streams and the device
// enumeration can come and go in any order.
//
// Opening a device can wait without end (the disk driver's file may be a FIFO that nobody
// reads), so the open runs on a thread of its own and the caller waits for it only so long.
// An open that outlives the wait is abandoned: when it returns at last, its thread closes the
// device (opened paused, it never played) and lets go of the subsystem reference itself.
#include "platform/audio_stream.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include "platform/audio_ring.h"
#include "platform/thread.h"

namespace {

constexpr int kOpenTimeoutSeconds = 10;

// One SDL_OpenAudioDevice call, shared by the caller and the thread that makes it; whichever
// is last to let go of it deletes it.
struct OpenJob {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;       // the call has returned
  bool abandoned = false;  // the caller stopped waiting
  bool hasName = false;
  std::string name;
  SDL_AudioSpec wanted{};
  SDL_AudioSpec obtained{};
  SDL_AudioDeviceID device = 0;
  char error[256] = "";
};

// The last open given up on, kept reachable: its thread frees it if the call ever returns.
OpenJob* abandonedOpen = nullptr;

int32_t RunOpen(void* argument) {
  OpenJob* job = static_cast<OpenJob*>(argument);
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(job->hasName ? job->name.c_str() : nullptr, 0,
                                                 &job->wanted, &job->obtained, 0);
  // SDL keeps its error text per thread: this thread's is the one that tells.
  if (device == 0) std::snprintf(job->error, sizeof job->error, "%s", SDL_GetError());
  std::unique_lock<std::mutex> hold(job->lock);
  job->device = device;
  job->done = true;
  if (!job->abandoned) {
    job->finished.notify_one();
    return 1;
  }
  hold.unlock();
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);  // the reference the abandoned stream held
  delete job;
  return 1;
}

}  // namespace

struct PlatformAudioStream {
  SDL_AudioDeviceID device;
  const char* openName;  // the caller's, valid while the stream is open
  PlatformAudioRing ring;
  bool openAbandoned;    // an open still waits on its thread, which owns the subsystem reference
};

// SDL keeps its error text per thread and overwrites it on the next failure; the caller may
// show ours later, so keep a copy.
static char failureReason[256];

static void RecordFailure(PlatformAudioFailure* failure, const char* call, const char* reason) {
  failure->call = call;
  failure->reason = nullptr;
  if (!reason) return;
  std::snprintf(failureReason, sizeof failureReason, "%s", reason);
  failure->reason = failureReason;
}

PlatformAudioStream* PlatformOpenAudioStream(const char* openName, PlatformWindow*,
                                             PlatformAudioFailure* failure) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    RecordFailure(failure, "SDL_InitSubSystem()", SDL_GetError());
    return nullptr;
  }
  PlatformAudioStream* stream = new (std::nothrow) PlatformAudioStream{};
  if (!stream) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    RecordFailure(failure, "SDL_OpenAudioDevice()", "Out of memory");
    return nullptr;
  }
  stream->openName = openName;
  return stream;
}

// The largest power of two no more than half a part, so no pull spans a whole part and each
// boundary wakes the streaming thread in time; at most 1024 frames, which SDL paces evenly.
static int32_t FramesPerPull(int32_t partSize, int32_t frameBytes) {
  int32_t limit = partSize / frameBytes / 2;
  int32_t frames = 1024;
  while (frames > 16 && frames > limit) frames /= 2;
  return frames;
}

static int32_t OpenDevice(PlatformAudioStream* stream, const SDL_AudioSpec& wanted,
                          PlatformAudioFailure* failure) {
  OpenJob* job = new (std::nothrow) OpenJob;
  if (!job) {
    RecordFailure(failure, "SDL_OpenAudioDevice()", "Out of memory");
    return 0;
  }
  job->hasName = stream->openName != nullptr;
  if (job->hasName) job->name = stream->openName;
  job->wanted = wanted;
  std::unique_lock<std::mutex> hold(job->lock);
  uint64_t threadId = 0;
  PlatformThread* opener = PlatformStartThread("audio open", RunOpen, job, &threadId);
  if (!opener) {
    hold.unlock();
    delete job;
    RecordFailure(failure, PlatformStartThreadCall, nullptr);
    return 0;
  }
  PlatformDetachThread(opener);
  if (!job->finished.wait_for(hold, std::chrono::seconds(kOpenTimeoutSeconds),
                              [job] { return job->done; })) {
    job->abandoned = true;
    stream->openAbandoned = true;
    abandonedOpen = job;
    char reason[96];
    std::snprintf(reason, sizeof reason, "the device did not answer within %d seconds",
                  kOpenTimeoutSeconds);
    RecordFailure(failure, "SDL_OpenAudioDevice()", reason);
    return 0;
  }
  stream->device = job->device;
  if (stream->device == 0) RecordFailure(failure, "SDL_OpenAudioDevice()", job->error);
  hold.unlock();
  delete job;
  return stream->device != 0 ? 1 : 0;
}

int32_t PlatformCreateAudioBuffer(PlatformAudioStream* stream, const PlatformAudioFormat* format,
                                  int32_t partSize, int32_t partCount,
                                  PlatformAudioFailure* failure) {
  int32_t bufferBytes = partSize * partCount;
  uint8_t* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(bufferBytes)];
  if (!bytes) {
    RecordFailure(failure, "Ring buffer allocation", "Out of memory");
    return 0;
  }
  PlatformResetAudioRing(&stream->ring, bytes, bufferBytes, partSize);

  SDL_AudioSpec wanted{};
  wanted.freq = format->frequency;
  wanted.format = format->bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
  wanted.channels = static_cast<Uint8>(format->channels);
  wanted.samples = static_cast<Uint16>(
      FramesPerPull(partSize, format->channels * format->bitsPerSample / 8));
  wanted.callback = PlatformPlayFromAudioRing;
  wanted.userdata = &stream->ring;
  // No changes allowed: SDL converts to whatever the device really takes, so the ring always
  // holds our format.
  return OpenDevice(stream, wanted, failure);
}

PlatformAudioRing* PlatformAudioRingOf(PlatformAudioStream* stream) { return &stream->ring; }

int32_t PlatformPlayAudioStream(PlatformAudioStream* stream, PlatformAudioFailure*) {
  SDL_PauseAudioDevice(stream->device, 0);
  return 1;
}

// Pausing takes the device lock, which SDL holds for the whole callback: once it returns, the
// callback has finished and will not be called again.
int32_t PlatformStopAudioStream(PlatformAudioStream* stream, PlatformAudioFailure*) {
  if (stream->device != 0) SDL_PauseAudioDevice(stream->device, 1);
  PlatformStopAudioRing(&stream->ring);
  return 1;
}

void PlatformCloseAudioStream(PlatformAudioStream* stream) {
  if (stream->device != 0) SDL_CloseAudioDevice(stream->device);
  const bool openAbandoned = stream->openAbandoned;
  delete[] stream->ring.bytes;
  delete stream;
  // An abandoned open may still be inside SDL: its thread lets go of the subsystem instead.
  if (!openAbandoned) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
