// The looping buffer through Web Audio: the page's sound processor (sound_processor.js), on
// Web Audio's own rendering thread, plays each block of the device's bytes out of a ring in
// memory (platform/audio_ring.h), as SDL's callback does on the desktop; the owner's streaming
// thread, a worker, rewrites the ring behind it. The processor reads the program's memory
// directly and runs none of its code, so neither a busy page nor the program holds it up. What
// works on the ring alone is platform/audio_ring_stream.cpp's.
//
// The audio context runs at the stream's own rate, so the bytes reach Web Audio unchanged. The
// page's click on the dialog's button (or the viewer's gesture the ?autostart prompt asks for)
// started a context already (the browser lets sound start only after the viewer did
// something); one of another rate is made in its place.
//
// For tests the page can record the first seconds of the bytes handed to Web Audio
// (index.html?record=SECONDS); the page's script reads them back, and the processor counts the
// blocks that found the ring not refilled in time.
#include "platform/audio_stream.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/audio_ring.h"
#include "platform/thread.h"
#include "web.h"

struct PlatformAudioStream {
  PlatformAudioRing ring;
  PlatformAudioFormat format;
};

namespace {

// The words the program shares with the page's sound processor, in the order
// sound_processor.js reads them. Addresses are the program's (wasm32: 32 bits). It is never
// freed, so a processor that outlives its stream still finds its gate, closed.
enum Gate : int32_t { kClosed = 0, kOpen = 1, kInside = 2 };
struct SharedWithProcessor {
  std::atomic<int32_t> gate;  // Gate; the processor plays the ring only as kInside
  int32_t bytes;              // the ring's bytes
  int32_t bufferBytes;
  int32_t partSize;
  int32_t channels;
  int32_t bitsPerSample;
  int32_t playPosition;       // the ring's atomics
  int32_t wakeups;
  int32_t filledPosition;
  std::atomic<int32_t> underruns;
  int32_t recording;          // what ?record= keeps, or 0
  int32_t recordingCapacity;
  std::atomic<int32_t> recordedBytes;
  std::atomic<int32_t> blocksPlayed;  // blocks the processor played out of the ring
};
static_assert(sizeof(SharedWithProcessor) == 14 * sizeof(int32_t) &&
              offsetof(SharedWithProcessor, blocksPlayed) == 13 * sizeof(int32_t));
static_assert(std::atomic<int32_t>::is_always_lock_free && sizeof(void*) == sizeof(int32_t));

SharedWithProcessor shared{};

// The longest recording asked for is an hour, so the size fits in 64 bits without overflow.
constexpr int64_t kMaxRecordSeconds = 3600;
// Recordings are halved until memory holds them, down to a tenth of a second.
constexpr int64_t kMinRecordDivisor = 10;
// How long the stream's start waits for the browser to play its first block.
constexpr int32_t kFirstBlockWaitMs = 4000;

void Fail(PlatformAudioFailure* failure, const char* call, const char* reason) {
  failure->call = call;
  failure->reason = reason;
}

int32_t Address(const void* pointer) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer));
}

// At most what ?record= asked for, and as much of it as memory holds (the recording is for
// tests and never worth the show).
void StartRecording(int32_t bytesPerSecond) {
  if (shared.recording) return;
  int64_t seconds = EM_ASM_INT({ return Module.emberboxRecordSeconds | 0; });
  if (seconds <= 0) return;
  if (seconds > kMaxRecordSeconds) seconds = kMaxRecordSeconds;
  int64_t wanted = seconds * bytesPerSecond;
  int64_t bytes = wanted;
  void* recording = nullptr;
  while (bytes >= bytesPerSecond / kMinRecordDivisor && bytes > 0) {
    if (bytes <= INT32_MAX) recording = std::malloc(static_cast<size_t>(bytes));
    if (recording) break;
    bytes /= 2;
  }
  if (!recording) bytes = 0;
  if (bytes < wanted) {
    EM_ASM({ console.warn('?record=' + $0 + ': memory holds ' + $1 + ' s of it'); },
           static_cast<int32_t>(seconds), static_cast<double>(bytes) / bytesPerSecond);
  }
  shared.recordingCapacity = static_cast<int32_t>(bytes);
  shared.recordedBytes.store(0, std::memory_order_relaxed);
  shared.recording = Address(recording);
}

void OpenOnBrowser(void* opaque) {
  PlatformAudioStream* stream = static_cast<PlatformAudioStream*>(opaque);
  const PlatformAudioFormat& format = stream->format;
  StartRecording(format.frequency * format.channels * format.bitsPerSample / 8);
  PlatformAudioRing& ring = stream->ring;
  shared.bytes = Address(ring.bytes);
  shared.bufferBytes = ring.bufferBytes;
  shared.partSize = ring.partSize;
  shared.channels = format.channels;
  shared.bitsPerSample = format.bitsPerSample;
  shared.playPosition = Address(&ring.playPosition);
  shared.wakeups = Address(&ring.wakeups);
  shared.filledPosition = Address(&ring.filledPosition);
  shared.underruns.store(0, std::memory_order_relaxed);
  shared.blocksPlayed.store(0, std::memory_order_relaxed);
  shared.gate.store(kOpen, std::memory_order_release);
  EM_ASM({ Module.emberboxOpenAudio($0, $1, $2); }, &shared, format.frequency,
         ring.bufferBytes);
}

// The show's clock starts once the stream has started, so the start returns only when the
// processor has played its first block: a browser may run its audio context a good while after
// the gesture that resumed it (Firefox here: 0.1 to 1.8 s), and a picture started before its music
// would stay that far ahead of it all show long. A context that never runs (a browser without a
// sound device) holds the show up for kFirstBlockWaitMs, and the show then runs without it.
// Only the program's own threads wait; the browser's main thread never does.
void WaitForFirstBlock() {
  if (emscripten_is_main_browser_thread()) return;
  for (int32_t waited = 0; shared.blocksPlayed.load(std::memory_order_acquire) == 0; ++waited) {
    if (waited == kFirstBlockWaitMs) {
      EM_ASM({ console.warn('The browser has not started the sound in ' + $0 + ' ms'); },
             kFirstBlockWaitMs);
      return;
    }
    PlatformSleep(1);
  }
}

void StopOnBrowser(void*) {
  EM_ASM({ Module.emberboxStopAudio(); });
}

// Once this returns, the processor no longer touches the ring: it is between blocks, and any
// block after finds the gate closed. It is inside for one block at most, and never waits.
void CloseGate() {
  for (;;) {
    int32_t open = kOpen;
    if (shared.gate.compare_exchange_strong(open, kClosed) || open == kClosed) return;
    std::this_thread::yield();
  }
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* emberbox_recording() {
  return reinterpret_cast<uint8_t*>(static_cast<intptr_t>(shared.recording));
}
extern "C" EMSCRIPTEN_KEEPALIVE int32_t emberbox_recorded_bytes() {
  return shared.recordedBytes.load(std::memory_order_acquire);
}
extern "C" EMSCRIPTEN_KEEPALIVE int32_t emberbox_recording_capacity() {
  return shared.recordingCapacity;
}
extern "C" EMSCRIPTEN_KEEPALIVE int32_t emberbox_audio_underruns() {
  return shared.underruns.load(std::memory_order_relaxed);
}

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
  stream->format = *format;
  uint8_t* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(bufferBytes)];
  if (!bytes) {
    Fail(failure, "Ring buffer allocation", "Out of memory");
    return 0;
  }
  PlatformResetAudioRing(&stream->ring, bytes, bufferBytes, partSize);
  return 1;
}

PlatformAudioRing* PlatformAudioRingOf(PlatformAudioStream* stream) { return &stream->ring; }

int32_t PlatformPlayAudioStream(PlatformAudioStream* stream, PlatformAudioFailure*) {
  WebRunOnBrowser(OpenOnBrowser, stream);
  WaitForFirstBlock();
  return 1;
}

int32_t PlatformStopAudioStream(PlatformAudioStream* stream, PlatformAudioFailure*) {
  WebRunOnBrowser(StopOnBrowser, nullptr);
  CloseGate();
  PlatformStopAudioRing(&stream->ring);
  return 1;
}

void PlatformCloseAudioStream(PlatformAudioStream* stream) {
  WebRunOnBrowser(StopOnBrowser, nullptr);
  CloseGate();
  delete[] stream->ring.bytes;
  delete stream;
}
