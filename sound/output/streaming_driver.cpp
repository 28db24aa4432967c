// The streaming driver: the mixer's output through the platform's looping buffer
// (platform/audio_stream.h), which the device plays while the driver's streaming thread
// rewrites, part by part, what has been played.
//
// Threads: the main thread starts and stops the driver; the streaming thread sleeps until
// playback crosses a part boundary and then mixes the bytes played since its last wake-up
// straight into the locked buffer. Fresh audio is therefore heard one buffer length after it
// was mixed.
#include <cstring>

#include "platform/audio_devices.h"
#include "platform/audio_stream.h"
#include "platform/thread.h"
#include "sound/output/devices.h"
#include "sound/output/drivers.h"
#include "sound/output/ring.h"

static PlatformAudioStream* stream = nullptr;
static PlatformThread* streamingThread = nullptr;
static StreamGeometry geometry;
static int32_t writePosition = 0;  // offset up to which the buffer has been refilled
static OutputMixFunction mix = nullptr;  // set before the streaming thread starts

// ---------------------------------------------------------------------------------------------
// Failures

static void Warn(const PlatformAudioFailure& failure) {
  if (failure.reason) {
    ShowWarning("%s failed (%s)", failure.call, failure.reason);
  } else {
    ShowWarning("%s failed", failure.call);
  }
}

[[noreturn]] static void FailWhileStreaming(const PlatformAudioFailure& failure) {
  ShowFatalError("KSS error - %s failed", failure.call);
}

// ---------------------------------------------------------------------------------------------
// The streaming thread

static void RefillPlayedBytes(int32_t cursor) {
  int32_t length = PlayedSince(writePosition, cursor, geometry.bufferBytes);
  if (length > 0) {
    PlatformAudioPieces pieces{};
    PlatformAudioFailure failure{};
    if (!PlatformLockAudioStream(stream, writePosition, length, &pieces, &failure)) {
      FailWhileStreaming(failure);
    }
    // Into the buffer as it stands: in feedback mode the mixer adds to what is there.
    if (pieces.first) mix(pieces.firstBytes, pieces.first);
    if (pieces.second) mix(pieces.secondBytes, pieces.second);
    if (!PlatformUnlockAudioStream(stream, &pieces, &failure)) FailWhileStreaming(failure);
  }
  writePosition = cursor;
}

static int32_t RunStreamingThread(void*) {
  for (;;) {
    switch (PlatformWaitAudioStream(stream)) {
      case PLATFORM_AUDIO_PART:
        break;
      case PLATFORM_AUDIO_STOPPED:
      case PLATFORM_AUDIO_WAIT_FAILED:
        return 1;
      default:
        ShowFatalError("KSS error - invalid event");
    }
    int32_t playPosition = 0;
    PlatformAudioFailure failure{};
    if (!PlatformGetAudioStreamPosition(stream, &playPosition, &failure)) {
      FailWhileStreaming(failure);
    }
    RefillPlayedBytes(RefillCursor(playPosition));
  }
}

// ---------------------------------------------------------------------------------------------
// Start and stop

// Null for a negative index or a list that ends first.
static const DeviceEntry* NthDevice(const DeviceEntry* list, int32_t deviceIndex) {
  if (deviceIndex < 0) return nullptr;
  const DeviceEntry* entry = list;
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

static int32_t StartStreamingThread() {
  uint64_t threadId = 0;
  streamingThread = PlatformStartThread("kss-stream", RunStreamingThread, nullptr, &threadId);
  if (!streamingThread) {
    ShowWarning("%s failed", PlatformStartThreadCall);
    return 0;
  }
  return 1;
}

// The whole buffer, silent, before it first plays. A failing unlock leaves the device with a
// buffer it may never play again: that is fatal.
static int32_t FillWithSilence(uint8_t silence) {
  PlatformAudioPieces pieces{};
  PlatformAudioFailure failure{};
  if (!PlatformLockAudioStream(stream, 0, geometry.bufferBytes, &pieces, &failure)) {
    Warn(failure);
    return 0;
  }
  if (pieces.first) std::memset(pieces.first, silence, static_cast<size_t>(pieces.firstBytes));
  if (pieces.second) std::memset(pieces.second, silence, static_cast<size_t>(pieces.secondBytes));
  if (!PlatformUnlockAudioStream(stream, &pieces, &failure)) FailWhileStreaming(failure);
  return 1;
}

// Ends the streaming thread, if it was started, and releases the device, so that a failed
// start leaves nothing behind.
static void Release() {
  if (streamingThread) {
    PlatformAudioFailure ignored{};
    PlatformStopAudioStream(stream, &ignored);
    PlatformJoinThread(streamingThread);
    streamingThread = nullptr;
  }
  PlatformCloseAudioStream(stream);
  stream = nullptr;
}

static int32_t FailStart(const PlatformAudioFailure& failure) {
  Warn(failure);
  Release();
  return OUTPUT_FAILED;
}

int32_t StartStreamingDriver(const OutputRequest& request) {
  const int32_t frequency = request.frequency, format = request.format;
  if (!StreamParametersValid(frequency, format, request.bufferMs)) return OUTPUT_BAD_PARAMETERS;
  writePosition = 0;
  const DeviceEntry* device = NthDevice(request.devices, request.deviceIndex);
  if (!device) return OUTPUT_NO_DEVICE;
  mix = request.mix;
  PlatformAudioFailure failure{};
  stream = PlatformOpenAudioStream(device->openName, request.window, &failure);
  if (!stream) {
    Warn(failure);
    return OUTPUT_FAILED;
  }
  StreamFormat pcm = StreamFormatOf(format, frequency);
  geometry = StreamGeometryOf(pcm, request.bufferMs);
  LogStreamFormat(pcm, frequency);
  PlatformAudioFormat platformFormat{frequency, pcm.channels, pcm.bitsPerSample};
  if (!PlatformCreateAudioBuffer(stream, &platformFormat, geometry.partSize, geometry.partCount,
                                 &failure)) {
    return FailStart(failure);
  }
  if (!StartStreamingThread()) {
    Release();
    return OUTPUT_FAILED;
  }
  if (!PlatformArmAudioStream(stream, &failure)) return FailStart(failure);
  if (!FillWithSilence(pcm.silence)) {
    Release();
    return OUTPUT_FAILED;
  }
  if (!PlatformPlayAudioStream(stream, &failure)) return FailStart(failure);
  return OUTPUT_STARTED;
}

int32_t StopStreamingDriver() {
  if (!stream) return 1;
  PlatformAudioFailure failure{};
  if (!PlatformStopAudioStream(stream, &failure)) {
    Warn(failure);
    return 0;
  }
  // The stop wakes the streaming thread, which ends; once it has, nothing touches the buffer.
  PlatformJoinThread(streamingThread);
  streamingThread = nullptr;
  // The stop keeps lasting one buffer length, as it always has, so the shutdown that follows
  // keeps its timing.
  PlatformSleep(static_cast<uint32_t>(geometry.bufferSeconds * 1000.0f));
  PlatformCloseAudioStream(stream);
  stream = nullptr;
  return 1;
}

const OutputDriver kStreamingDriver = {"streaming", PlatformListAudioDevices, StartStreamingDriver,
                                       StopStreamingDriver};
