// The looping buffer through Web Audio: a script processor on the browser's main thread pulls
// each block of the device's bytes out of a ring in memory (platform/audio_ring.h), as SDL's
// callback does on the desktop, and hands them to Web Audio as samples; the owner's streaming
// thread, a worker, rewrites the ring behind it. What works on the ring alone is
// platform/audio_ring_stream.cpp's.
//
// The audio context runs at the stream's own rate, so the bytes reach Web Audio unchanged. The
// page's click on the dialog's button started a context already (the browser lets sound start
// only after the viewer did something); one of another rate is made in its place.
//
// For tests the page can record the first seconds of the bytes handed to Web Audio
// (index.html?record=SECONDS); the page's script reads them back.
#include "platform/audio_stream.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/audio_ring.h"
#include "web.h"

namespace {

constexpr int32_t kMaxFramesPerPull = 1024;
constexpr int32_t kMinFramesPerPull = 256;  // the smallest block Web Audio's processor takes

}  // namespace

struct PlatformAudioStream {
  PlatformAudioRing ring;
  PlatformAudioFormat format;
  int32_t framesPerPull;
  uint8_t* block;  // one pull's bytes, handed to the page's script
};

namespace {

// What the page records, the browser thread's only.
uint8_t* recording = nullptr;
int32_t recordingCapacity = 0;
int32_t recordedBytes = 0;

void Fail(PlatformAudioFailure* failure, const char* call, const char* reason) {
  failure->call = call;
  failure->reason = reason;
}

// The largest power of two from 256 to 1024 frames that leaves the ring four pulls long, so
// the streaming thread always has time to refill behind the callback.
int32_t FramesPerPull(int32_t bufferBytes, int32_t frameBytes) {
  int32_t frames = kMaxFramesPerPull;
  while (frames > kMinFramesPerPull && frames * frameBytes * 4 > bufferBytes) frames /= 2;
  return frames;
}

void StartRecording(int32_t bytesPerSecond) {
  int32_t seconds = EM_ASM_INT({ return Module.emberboxRecordSeconds | 0; });
  if (seconds <= 0 || recording) return;
  recordingCapacity = seconds * bytesPerSecond;
  recording = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(recordingCapacity)));
  if (!recording) recordingCapacity = 0;
}

void Record(const uint8_t* bytes, int32_t count) {
  int32_t room = recordingCapacity - recordedBytes;
  if (room <= 0) return;
  if (count > room) count = room;
  std::memcpy(recording + recordedBytes, bytes, static_cast<size_t>(count));
  recordedBytes += count;
}

void OpenOnBrowser(void* opaque) {
  PlatformAudioStream* stream = static_cast<PlatformAudioStream*>(opaque);
  const PlatformAudioFormat& format = stream->format;
  StartRecording(format.frequency * format.channels * format.bitsPerSample / 8);
  EM_ASM({ Module.emberboxOpenAudio($0, $1, $2, $3, $4, $5); }, stream, format.frequency,
         format.channels, format.bitsPerSample, stream->framesPerPull, stream->ring.bufferBytes);
}

void StopOnBrowser(void*) {
  EM_ASM({ Module.emberboxStopAudio(); });
}

}  // namespace

// The page's script pulls one block and gets where its bytes are.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* emberbox_pull_audio(PlatformAudioStream* stream) {
  int32_t bytes = stream->framesPerPull * stream->format.channels *
                  stream->format.bitsPerSample / 8;
  PlatformPlayFromAudioRing(&stream->ring, stream->block, bytes);
  Record(stream->block, bytes);
  return stream->block;
}

extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* emberbox_recording() { return recording; }
extern "C" EMSCRIPTEN_KEEPALIVE int32_t emberbox_recorded_bytes() { return recordedBytes; }

PlatformAudioStream* PlatformOpenAudioStream(const char*, PlatformWindow*,
                                             PlatformAudioFailure* failure) {
  PlatformAudioStream* stream = new (std::nothrow) PlatformAudioStream{};
  if (!stream) Fail(failure, "PlatformOpenAudioStream()", "Out of memory");
  return stream;
}

int32_t PlatformCreateAudioBuffer(PlatformAudioStream* stream, const PlatformAudioFormat* format,
                                  int32_t partSize, int32_t partCount,
                                  PlatformAudioFailure* failure) {
  int32_t bufferBytes = partSize * partCount;
  int32_t frameBytes = format->channels * format->bitsPerSample / 8;
  stream->format = *format;
  stream->framesPerPull = FramesPerPull(bufferBytes, frameBytes);
  uint8_t* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(bufferBytes)];
  stream->block = new (std::nothrow) uint8_t[static_cast<size_t>(kMaxFramesPerPull * frameBytes)];
  if (!bytes || !stream->block) {
    delete[] bytes;
    Fail(failure, "Ring buffer allocation", "Out of memory");
    return 0;
  }
  PlatformResetAudioRing(&stream->ring, bytes, bufferBytes, partSize);
  return 1;
}

PlatformAudioRing* PlatformAudioRingOf(PlatformAudioStream* stream) { return &stream->ring; }

int32_t PlatformPlayAudioStream(PlatformAudioStream* stream, PlatformAudioFailure*) {
  WebRunOnBrowser(OpenOnBrowser, stream);
  return 1;
}

// The processor runs on the browser's main thread: once that thread has taken it away, no
// pull is under way and none follows.
int32_t PlatformStopAudioStream(PlatformAudioStream* stream, PlatformAudioFailure*) {
  WebRunOnBrowser(StopOnBrowser, nullptr);
  PlatformStopAudioRing(&stream->ring);
  return 1;
}

void PlatformCloseAudioStream(PlatformAudioStream* stream) {
  WebRunOnBrowser(StopOnBrowser, nullptr);
  delete[] stream->ring.bytes;
  delete[] stream->block;
  delete stream;
}
