// The video file: the pictures and the sound put together by ffmpeg, when it is installed.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

// The full path of an executable named name in a directory of the PATH, or "" when none is.
std::string FindOnPath(const char* name);

struct VideoJob {
  std::string ffmpeg;        // path of the ffmpeg executable
  std::string outDir;        // absolute; holds frame-NNNNN.png from 00000 and emberbox.wav
  std::string output;        // absolute path of the MP4 file to write
  int32_t fps;
  int64_t videoFrames;       // pictures to take, from frame 0
};

// Encodes the pictures and the sound into output: H.264 in 4:2:0 (odd sizes padded by a black row or column, which
// 4:2:0 needs) and AAC. Returns ffmpeg's exit code, or -1 when it could not be started.
int EncodeVideo(const VideoJob& job);

}  // namespace capture
