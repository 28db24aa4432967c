// The video file: the frames and the sound put together by ffmpeg, when it is installed, and
// checked with ffprobe before it takes its name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace capture {

// The full path of an executable named name in a directory of the PATH, or "" when none is.
std::string FindOnPath(const char* name);

// How a program that was run ended.
struct ProgramEnd {
  bool started = false;  // false: it could not be started at all
  int exitCode = -1;     // when it exited
  int signal = 0;        // when a signal ended it
};

// One line saying how a program ended: "ffmpeg was ended by signal 25 (File size limit
// exceeded)", "ffmpeg failed with exit code 1", "could not run /usr/bin/ffmpeg".
std::string DescribeEnd(const std::string& program, const ProgramEnd& end);

inline bool Succeeded(const ProgramEnd& end) { return end.started && end.exitCode == 0; }

struct VideoJob {
  std::string ffmpeg;    // path of the ffmpeg executable
  std::string outDir;    // absolute; holds frame-NNNNN.png from 00000 (the picture route)
  std::string sound;     // absolute path of the finished WAV file
  std::string output;    // absolute path of the MP4 file to write
  int32_t fps = 60;
  int32_t width = 0;     // of the raw frames (the pipe route)
  int32_t height = 0;
  int64_t videoFrames = 0;  // pictures to take, from frame 0
  int64_t soundFrames = 0;  // the sound's length in the video: as long as the pictures
  bool showStats = false;   // ffmpeg redraws its own progress line on standard error
};

// Encodes the pictures and the sound into output in one run of ffmpeg.
ProgramEnd EncodePictures(const VideoJob& job);

// The pipe route, first half: ffmpeg started reading raw frames (4 bytes a pixel: blue, green,
// red, alpha, top row first) on a pipe and writing the video alone to job.output. *input is
// the pipe's end to write into. The child is ended and waited for if the capture is ended by
// a signal meanwhile.
bool StartFrameEncoder(const VideoJob& job, pid_t* child, int* input);

// Writes one frame of bytes into the pipe. False when ffmpeg stopped reading (it has ended).
bool WriteFrame(int input, const uint8_t* bytes, size_t count);

// Closes the pipe, so ffmpeg finishes the video, and waits for it.
ProgramEnd FinishFrameEncoder(pid_t child, int input);

// The pipe route, second half: the video made by the frame encoder (silent) and the sound
// into output, the video stream copied as it is.
ProgramEnd AddSound(const VideoJob& job, const std::string& silentVideo);

// The frames and sound packets ffprobe counts in the file at path, or false with the reason
// when it cannot read it (no index, a truncated file, not a video at all).
struct StreamCounts {
  int64_t videoFrames = 0;
  int64_t soundPackets = 0;
};
bool CountStreams(const std::string& ffprobe, const std::string& path, StreamCounts* counts,
                  std::string* reason);

}  // namespace capture
