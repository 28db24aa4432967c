// The streaming driver: the mixer's output through a looping buffer that the platform's audio
// device plays and the driver's refill thread rewrites, one part at a time, as it is played.
//
// Threads: the main thread starts and stops the driver; the platform's audio thread runs
// PlayFromRing; the refill thread sleeps until playback crosses a part boundary and then mixes
// the bytes played since its last wake-up straight into the ring. Fresh audio is therefore heard
// one buffer length after it was mixed.
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "platform/audio_stream.h"
#include "platform/thread.h"
#include "sound/kss.h"
#include "sound/output/devices.h"
#include "sound/output/drivers.h"
#include "sound/output/ring.h"

static StreamRing ring;
static StreamGeometry geometry;
static PlatformAudioStream* stream = nullptr;
static PlatformThread* refillThread = nullptr;
static std::atomic<bool> stopRequested{false};

static int32_t RunRefillThread(void*) {
  OutputMixFunction mix = OutputMix();
  // Counted from the ring's reset, not from whenever this thread got going, so a wake-up (or a
  // stop) that came first is not missed.
  uint32_t seen = 0;
  for (;;) {
    ring.wakeups.wait(seen, std::memory_order_acquire);
    // Wake-ups that came while a refill ran fold into one, as an auto-reset event would.
    seen = ring.wakeups.load(std::memory_order_acquire);
    if (stopRequested.load(std::memory_order_acquire)) return 1;
    RefillRing(&ring, RingCursor(&ring), mix);
  }
}

static void StopRefillThread() {
  stopRequested.store(true, std::memory_order_release);
  ring.wakeups.fetch_add(1, std::memory_order_release);
  ring.wakeups.notify_one();
  PlatformJoinThread(refillThread);
  refillThread = nullptr;
}

// Null for a negative index or a list that ends first.
static const DeviceEntry* NthDevice(int32_t deviceIndex) {
  if (deviceIndex < 0) return nullptr;
  const DeviceEntry* entry = deviceList;
  for (int32_t i = 0; entry && i < deviceIndex; ++i) entry = entry->next;
  return entry;
}

static void LogStreamFormat(const StreamFormat& pcm, int32_t frequency) {
  WriteLog("buffer_size: %0d\n", geometry.bufferBytes);
  WriteLog("channels: %0d\n", pcm.channels);
  WriteLog("frequency: %0d\n", frequency);
  WriteLog("block align: %0d\n", pcm.blockAlign);
  WriteLog("bits per sample: %0d\n", pcm.bitsPerSample);
}

// The largest power of two no more than half a part, so no pull spans a whole part and each
// boundary wakes the refill thread in time; at most 1024 frames, which the platform paces evenly.
static int32_t FramesPerPull(const StreamFormat& pcm) {
  int32_t limit = geometry.partSize / pcm.blockAlign / 2;
  int32_t frames = 1024;
  while (frames > 16 && frames > limit) frames /= 2;
  return frames;
}

static void ReleaseRing() {
  delete[] ring.bytes;
  ring.bytes = nullptr;
}

// The ring, silent, and the thread that will refill it, waiting for the first wake-up.
static int32_t StartRefill(const StreamFormat& pcm) {
  uint8_t* bytes = new (std::nothrow) uint8_t[static_cast<size_t>(geometry.bufferBytes)];
  if (!bytes) {
    ShowWarning("Ring buffer allocation failed (Out of memory)");
    return 0;
  }
  ResetRing(&ring, bytes, geometry, pcm.silence);
  stopRequested.store(false, std::memory_order_relaxed);
  uint64_t threadId = 0;
  refillThread = PlatformStartThread("kss-refill", RunRefillThread, nullptr, &threadId);
  if (!refillThread) {
    ShowWarning("PlatformStartThread() failed");
    ReleaseRing();
    return 0;
  }
  return 1;
}

static int32_t OpenStream(const DeviceEntry* device, const StreamFormat& pcm, int32_t frequency) {
  PlatformAudioFormat format{frequency, pcm.channels, pcm.bitsPerSample, FramesPerPull(pcm)};
  PlatformAudioFailure failure{};
  stream = PlatformOpenAudioStream(device->openName, &format, PlayFromRing, &ring, &failure);
  if (!stream) {
    ShowWarning("%s failed (%s)", failure.call, failure.reason);
    return 0;
  }
  return 1;
}

int32_t StartStreamingDriver(PlatformWindow*, int32_t deviceIndex, int32_t frequency,
                             int32_t format, int32_t bufferMs) {
  if (!StreamParametersValid(frequency, format, bufferMs)) {
    KSS_LastError = 37;
    return 0;
  }
  const DeviceEntry* device = NthDevice(deviceIndex);
  if (!device) {
    KSS_LastError = 32;
    return 0;
  }
  StreamFormat pcm = StreamFormatOf(format, frequency);
  geometry = StreamGeometryOf(pcm, bufferMs);
  LogStreamFormat(pcm, frequency);
  if (!StartRefill(pcm)) return 0;
  if (!OpenStream(device, pcm, frequency)) {
    StopRefillThread();
    ReleaseRing();
    return 0;
  }
  // At once: a device that is open but paused plays silence of its own.
  PlatformStartAudioStream(stream);
  return 1;
}

int32_t StopStreamingDriver() {
  if (!stream) return 1;
  PlatformStopAudioStream(stream);
  StopRefillThread();
  // The join above is what makes the release safe; the stop keeps lasting one buffer length,
  // as it always has, so the shutdown that follows keeps its timing.
  std::this_thread::sleep_for(
      std::chrono::milliseconds(static_cast<int32_t>(geometry.bufferSeconds * 1000.0f)));
  PlatformCloseAudioStream(stream);
  stream = nullptr;
  ReleaseRing();
  return 1;
}
