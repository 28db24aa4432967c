// The capture's sound: the mixer's output, mixed through a ring as long as the show's sound
// buffer and written to a WAV file as it comes.
//
// The mixer's feedback echo adds what its destination already holds. The show's output mixes
// straight into its looping buffer, so the echo repeats what was written one buffer length
// earlier; mixing into a ring of the same length makes the capture sound the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tool-files/tool_files.h"

namespace capture {

struct SoundTrack {
  std::string path;
  toolfiles::Output file;     // written beside path, renamed over it by CloseSoundTrack
  std::vector<uint8_t> ring;  // the show's sound buffer: bufferMs of sound, whole frames
  int32_t writePosition = 0;  // byte offset in ring where the next frame is mixed
  int32_t format = 3;         // 0..3: bit 0 16-bit, bit 1 stereo
  int32_t rate = 44100;       // Hz
  int32_t frameBytes = 4;
  int64_t frames = 0;         // sound frames written so far
  bool failed = false;        // a write failed; the file is incomplete
};

// Starts the WAV file for path (under a temporary name beside it, header first, filled in by
// CloseSoundTrack) and the ring, in silence. The mixer must be set up for format and rate.
// Returns false, with the reason in *error, when the file cannot be created.
bool OpenSoundTrack(SoundTrack* track, const std::string& path, int32_t format, int32_t rate,
                    int32_t bufferMs, std::string* error);

// Mixes the next frames sound frames through the ring and appends them to the file.
void MixSoundFrames(SoundTrack* track, int64_t frames);

// Writes the header with the final length, closes the file and puts it in place at path: only
// then is there a file there, and its header states the length of what follows. Returns false,
// with the reason in *error, when any write failed; nothing is left at path then.
bool CloseSoundTrack(SoundTrack* track, std::string* error);

// Writes the header with the final length and flushes the file, which stays under its
// temporary name (track->file.temporary) for another program to read. Returns false, with the
// reason in *error, when any write failed.
bool CompleteSoundTrack(SoundTrack* track, std::string* error);

// Removes the unfinished file.
void AbandonSoundTrack(SoundTrack* track);

}  // namespace capture
