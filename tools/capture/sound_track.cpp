// Mixing through the ring: the mixer writes each piece in place, so in feedback mode it hears
// the bytes of one buffer length before, and the same piece then goes to the file.
#include "tools/capture/sound_track.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sound/kss.h"
#include "tools/kss-render/wav_render.h"

namespace capture {

bool OpenSoundTrack(SoundTrack* track, const std::string& path, int32_t format, int32_t rate,
                    int32_t bufferMs, std::string* error) {
  track->path = path;
  track->format = format;
  track->rate = rate;
  track->frameBytes = kssrender::FrameBytes(format);
  track->frames = 0;
  track->failed = false;
  track->writePosition = 0;
  // The streaming output's own arithmetic, so the ring is exactly as long as the show's buffer.
  const KSSStreamBuffer buffer = KSS_StreamBufferOf(format, rate, bufferMs);
  track->ring.assign(static_cast<size_t>(buffer.bytes), buffer.silence);
  if (!toolfiles::BeginOutput(path, &track->file, error)) return false;
  const std::vector<uint8_t> header = kssrender::WavHeader(0, rate, format);
  track->failed = !toolfiles::Write(&track->file, header.data(), header.size());
  return true;
}

void MixSoundFrames(SoundTrack* track, int64_t frames) {
  const int32_t ringBytes = static_cast<int32_t>(track->ring.size());
  int64_t bytes = frames * track->frameBytes;
  while (bytes > 0) {
    // The ring holds whole frames (its length is a multiple of 8), so a piece never splits one.
    const int32_t piece =
        static_cast<int32_t>(std::min<int64_t>(bytes, ringBytes - track->writePosition));
    uint8_t* at = track->ring.data() + track->writePosition;
    KSS_Mix(piece, at);
    if (!toolfiles::Write(&track->file, at, static_cast<size_t>(piece))) track->failed = true;
    track->writePosition = (track->writePosition + piece) % ringBytes;
    bytes -= piece;
  }
  track->frames += frames;
}

bool CompleteSoundTrack(SoundTrack* track, std::string* error) {
  const std::vector<uint8_t> header =
      kssrender::WavHeader(track->frames, track->rate, track->format);
  toolfiles::Output& file = track->file;
  if (file.writeError == 0 && std::fseek(file.file, 0, SEEK_SET) != 0) file.writeError = errno;
  toolfiles::Write(&file, header.data(), header.size());
  if (file.writeError == 0 && std::fflush(file.file) != 0) file.writeError = errno ? errno : EIO;
  if (file.writeError == 0) return true;
  *error = "cannot write '" + track->path + "': " + std::strerror(file.writeError);
  return false;
}

bool CloseSoundTrack(SoundTrack* track, std::string* error) {
  if (!CompleteSoundTrack(track, error)) {
    AbandonSoundTrack(track);
    return false;
  }
  return toolfiles::FinishOutput(&track->file, error);
}

void AbandonSoundTrack(SoundTrack* track) { toolfiles::AbandonOutput(&track->file); }

}  // namespace capture
