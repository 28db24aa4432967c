// The looping buffer over DirectSound: a secondary buffer that plays in a loop, position
// notifications at the end of every part and at the stop, and Lock/Unlock for the refills.
//
// The device's primary buffer serves only to set the output format.
#include "platform/audio_stream.h"

#include <new>

#include "directsound.h"

// Plays sound from a looping DirectSound buffer that is refilled part by part. The stream is
// opened, given its buffers and events, armed and then played, in that order, since each step uses
// what an earlier one left in this record. While it plays, PlatformWaitAudioStream reports that a
// part has ended or the sound has stopped, and lock and unlock bracket each refill. A step that
// fails returns null or zero and names the failed call in PlatformAudioFailure.
struct PlatformAudioStream {
  IDirectSound* directSound;
  IDirectSoundBuffer* primaryBuffer;
  IDirectSoundBuffer* streamingBuffer;
  // A second interface of streamingBuffer with a reference of its own, so it is released
  // separately.
  IDirectSoundNotify* notify;
  HANDLE partEvent;  // auto-reset, unnamed
  // Auto-reset too: one signal ends one wait.
  HANDLE stopEvent;
  HWND window;
  // In bytes; partSize * partCount is the size of the whole buffer.
  int32_t partSize;
  int32_t partCount;
};

// Keeps the pointers, not copies of the text, so callers pass strings that outlive the call, such
// as literals.
static void Fail(PlatformAudioFailure* failure, const char* call, const char* reason = nullptr) {
  failure->call = call;
  failure->reason = reason;
}

// DirectSound's names for the errors that DirectSoundCreate is documented to answer with; any
// other is "Unknown".
static const char* CreateErrorName(HRESULT result) {
  switch (result) {
    case DSERR_OUTOFMEMORY: return "DSERR_OUTOFMEMORY";
    case DSERR_NOAGGREGATION: return "DSERR_NOAGGREGATION";
    case DSERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case DSERR_ALLOCATED: return "DSERR_ALLOCATED";
    case DSERR_NODRIVER: return "DSERR_NODRIVER";
    default: return "Unknown";
  }
}

// The same for CreateSoundBuffer.
static const char* BufferErrorName(HRESULT result) {
  switch (result) {
    case DSERR_OUTOFMEMORY: return "DSERR_OUTOFMEMORY";
    case DSERR_NOAGGREGATION: return "DSERR_NOAGGREGATION";
    case DSERR_UNSUPPORTED: return "DSERR_UNSUPPORTED";
    case DSERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case DSERR_ALLOCATED: return "DSERR_ALLOCATED";
    case DSERR_BADFORMAT: return "DSERR_BADFORMAT";
    case DSERR_UNINITIALIZED: return "DSERR_UNINITIALIZED";
    default: return "Unknown";
  }
}

PlatformAudioStream* PlatformOpenAudioStream(const char* openName, PlatformWindow* window,
                                             PlatformAudioFailure* failure) {
  GUID device{};
  // A name that is no GUID is reported as if DirectSoundCreate had refused it, though the call is
  // never made.
  if (openName && !ParseGuid(openName, &device)) {
    Fail(failure, "DirectSoundCreate()", CreateErrorName(DSERR_INVALIDPARAM));
    return nullptr;
  }
  // Zeroed, so PlatformCloseAudioStream can tell from the null members what was never made.
  PlatformAudioStream* stream = new (std::nothrow) PlatformAudioStream{};
  if (!stream) {
    Fail(failure, "DirectSoundCreate()", CreateErrorName(DSERR_OUTOFMEMORY));
    return nullptr;
  }
  stream->window = HwndOf(window);
  // A null GUID asks DirectSound for the default device.
  HRESULT created = DirectSoundCreate(openName ? &device : nullptr, &stream->directSound, nullptr);
  if (FAILED(created)) {
    // No device exists yet, so the record is all there is to free; from the next step on, closing
    // the stream has to release the device too.
    delete stream;
    Fail(failure, "DirectSoundCreate()", CreateErrorName(created));
    return nullptr;
  }
  // Setting the primary buffer's format, as SetPrimaryFormat does later, needs at least the
  // priority level.
  if (FAILED(stream->directSound->SetCooperativeLevel(stream->window, DSSCL_PRIORITY))) {
    PlatformCloseAudioStream(stream);
    Fail(failure, "SetCooperativeLevel()");
    return nullptr;
  }
  return stream;
}

static WAVEFORMATEX WaveFormatOf(const PlatformAudioFormat* format) {
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = static_cast<WORD>(format->channels);
  wave.nSamplesPerSec = static_cast<DWORD>(format->frequency);
  wave.wBitsPerSample = static_cast<WORD>(format->bitsPerSample);
  // Bytes in one sample across all channels: 2 channels of 16 bits give 2 * 16 / 8 = 4, and at
  // 44100 Hz the next line gives 176400 bytes a second.
  wave.nBlockAlign = static_cast<WORD>(format->channels * format->bitsPerSample / 8);
  wave.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
  wave.cbSize = 0;
  return wave;
}

static bool CreateStreamingBuffer(PlatformAudioStream* stream, WAVEFORMATEX* wave,
                                  PlatformAudioFailure* failure) {
  DSBUFFERDESC description{};
  // Four DWORDs, a 4-byte pointer and a 16-byte GUID make 16 + 4 + 16 = 36, so this holds only in
  // a 32-bit build.
  static_assert(sizeof description == 36, "the description with its 3D algorithm field");
  description.dwSize = sizeof description;
  // Global focus keeps the sound audible while another program's window is in front, and the
  // position notify flag is what allows the notifications that PlatformArmAudioStream sets.
  description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS |
                        DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                        DSBCAPS_CTRLFREQUENCY;
  description.dwBufferBytes = static_cast<DWORD>(stream->partSize * stream->partCount);
  description.lpwfxFormat = wave;
  HRESULT result =
      stream->directSound->CreateSoundBuffer(&description, &stream->streamingBuffer, nullptr);
  if (FAILED(result)) {
    Fail(failure, "CreateSoundBuffer()", BufferErrorName(result));
    return false;
  }
  return true;
}

static bool SetPrimaryFormat(PlatformAudioStream* stream, WAVEFORMATEX* wave,
                             PlatformAudioFailure* failure) {
  // Size and format stay zero, as DirectSound demands for a primary buffer; its format is set by
  // SetFormat below.
  DSBUFFERDESC description{};
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (FAILED(stream->directSound->CreateSoundBuffer(&description, &stream->primaryBuffer,
                                                    nullptr))) {
    Fail(failure, "CreateSoundBuffer() (primary)");
    return false;
  }
  DSBCAPS capabilities{};
  static_assert(sizeof capabilities == 20);
  capabilities.dwSize = sizeof capabilities;
  if (FAILED(stream->primaryBuffer->GetCaps(&capabilities))) {
    Fail(failure, "GetCaps()");
    return false;
  }
  if (FAILED(stream->primaryBuffer->SetFormat(wave))) {
    Fail(failure, "SetFormat()");
    return false;
  }
  return true;
}

// On failure, whatever was already made stays in the stream, and the caller still has to close it.
int32_t PlatformCreateAudioBuffer(PlatformAudioStream* stream, const PlatformAudioFormat* format,
                                  int32_t partSize, int32_t partCount,
                                  PlatformAudioFailure* failure) {
  stream->partSize = partSize;
  stream->partCount = partCount;
  WAVEFORMATEX wave = WaveFormatOf(format);
  if (!CreateStreamingBuffer(stream, &wave, failure)) return 0;
  if (!SetPrimaryFormat(stream, &wave, failure)) return 0;
  // The notification interface belongs to the streaming buffer, so this has to follow its
  // creation.
  if (FAILED(stream->streamingBuffer->QueryInterface(
          IID_IDirectSoundNotify, reinterpret_cast<void**>(&stream->notify)))) {
    Fail(failure, "QueryInterface()");
    return 0;
  }
  stream->partEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (stream->partEvent) stream->stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!stream->partEvent || !stream->stopEvent) {
    Fail(failure, "CreateEvent()");
    return 0;
  }
  return 1;
}

// The end of every part, the last one a byte early (the buffer's last offset), and the stop.
int32_t PlatformArmAudioStream(PlatformAudioStream* stream, PlatformAudioFailure* failure) {
  // Bounds the array on the stack, which has one more entry for the stop. The stream must have at
  // least one part, since the entry at parts - 1 is rewritten below.
  constexpr int32_t kMaxParts = 16;
  DSBPOSITIONNOTIFY positions[kMaxParts + 1];
  int32_t parts = stream->partCount < kMaxParts ? stream->partCount : kMaxParts;
  for (int32_t n = 0; n < parts; n++) {
    positions[n].dwOffset = static_cast<DWORD>(stream->partSize * (n + 1));
    positions[n].hEventNotify = stream->partEvent;
  }
  // With 4 parts of 4096 bytes the loop gives 4096, 8192, 12288 and 16384; the last lies just past
  // the buffer and becomes 16383.
  positions[parts - 1].dwOffset = static_cast<DWORD>(stream->partSize * parts - 1);
  positions[parts].dwOffset = DSBPN_OFFSETSTOP;
  positions[parts].hEventNotify = stream->stopEvent;
  // DirectSound accepts positions only while the buffer is stopped, so arming comes before
  // playing.
  if (FAILED(stream->notify->SetNotificationPositions(static_cast<DWORD>(parts + 1), positions))) {
    Fail(failure, "SetNotificationPositions()");
    return 0;
  }
  return 1;
}

int32_t PlatformPlayAudioStream(PlatformAudioStream* stream, PlatformAudioFailure* failure) {
  if (FAILED(stream->streamingBuffer->Play(0, 0, DSBPLAY_LOOPING))) {
    Fail(failure, "Play()");
    return 0;
  }
  return 1;
}

PlatformAudioWake PlatformWaitAudioStream(PlatformAudioStream* stream) {
  HANDLE events[2] = {stream->partEvent, stream->stopEvent};
  // Waits for either event. If both are set, the lower index wins: the part is reported first, and
  // the stop stays set for the next wait.
  switch (WaitForMultipleObjects(2, events, FALSE, INFINITE)) {
    case WAIT_OBJECT_0: return PLATFORM_AUDIO_PART;
    case WAIT_OBJECT_0 + 1: return PLATFORM_AUDIO_STOPPED;
    case WAIT_FAILED: return PLATFORM_AUDIO_WAIT_FAILED;
    default: return PLATFORM_AUDIO_WAKE_UNKNOWN;
  }
}

int32_t PlatformGetAudioStreamPosition(PlatformAudioStream* stream, int32_t* playPosition,
                                       PlatformAudioFailure* failure) {
  // DirectSound reports both cursors; only the play position, a byte offset into the buffer, goes
  // to the caller.
  DWORD play = 0, write = 0;
  if (FAILED(stream->streamingBuffer->GetCurrentPosition(&play, &write))) {
    Fail(failure, "GetCurrentPosition");
    return 0;
  }
  *playPosition = static_cast<int32_t>(play);
  return 1;
}

// A range that runs past the buffer's end comes back in two pieces: in a 16384-byte buffer, 8192
// bytes from offset 12288 are 4096 at the end and 4096 at the start. Without a wrap the second
// piece is null with 0 bytes.
int32_t PlatformLockAudioStream(PlatformAudioStream* stream, int32_t offset, int32_t byteCount,
                                PlatformAudioPieces* pieces, PlatformAudioFailure* failure) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0, secondBytes = 0;
  if (FAILED(stream->streamingBuffer->Lock(static_cast<DWORD>(offset),
                                           static_cast<DWORD>(byteCount), &first, &firstBytes,
                                           &second, &secondBytes, 0))) {
    Fail(failure, "Lock()");
    return 0;
  }
  *pieces = {static_cast<uint8_t*>(first), static_cast<int32_t>(firstBytes),
             static_cast<uint8_t*>(second), static_cast<int32_t>(secondBytes)};
  return 1;
}

// Takes the same pointers that PlatformLockAudioStream gave, with the byte counts actually
// written.
int32_t PlatformUnlockAudioStream(PlatformAudioStream* stream, const PlatformAudioPieces* pieces,
                                  PlatformAudioFailure* failure) {
  if (FAILED(stream->streamingBuffer->Unlock(pieces->first, static_cast<DWORD>(pieces->firstBytes),
                                             pieces->second,
                                             static_cast<DWORD>(pieces->secondBytes)))) {
    Fail(failure, "Unlock()");
    return 0;
  }
  return 1;
}

// The stop notification wakes the streaming thread; the event is also set here, so that the
// thread ends even where a buffer that never played (or a driver) gives no notification.
int32_t PlatformStopAudioStream(PlatformAudioStream* stream, PlatformAudioFailure* failure) {
  // A stream whose buffer was never made skips this and still reports success.
  if (stream->streamingBuffer && FAILED(stream->streamingBuffer->Stop())) {
    Fail(failure, "Stop() (secondary buffer)");
    return 0;
  }
  if (stream->stopEvent) SetEvent(stream->stopEvent);
  return 1;
}

// The buffers first, the primary one leading, then the device and the events.
void PlatformCloseAudioStream(PlatformAudioStream* stream) {
  if (stream->notify) stream->notify->Release();
  if (stream->primaryBuffer) stream->primaryBuffer->Release();
  if (stream->streamingBuffer) stream->streamingBuffer->Release();
  if (stream->directSound) stream->directSound->Release();
  // No thread may still be waiting in PlatformWaitAudioStream here, as its wait uses these
  // handles.
  if (stream->partEvent) CloseHandle(stream->partEvent);
  if (stream->stopEvent) CloseHandle(stream->stopEvent);
  delete stream;
}
