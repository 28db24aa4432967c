// The capture run. The order follows the show's start-up: engine instance and picture size,
// drawing surface, sound, music, scene, music started; then the effect's frames. The show's
// clock is held at each frame's time, so the teletype's cursor blinks on frame time too and
// two runs give the same files.
//
// Two routes for the frames: pictures written as PNG files beside the frame loop (and, with
// ffmpeg, made into a video afterwards), or, with --video-only, raw frames piped straight to
// ffmpeg, the sound kept in a temporary file until it is added to the video.
//
// Sections: Set-up, Narration, Progress, Frames, Video, Run.
#include "tools/capture/capture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "effect/effect_loop.h"
#include "effect/scene.h"
#include "engine/k3d.h"
#include "jpeg/jpeg.h"
#include "platform/offscreen_gl.h"
#include "services/clock.h"
#include "services/exit.h"
#include "services/file_store.h"
#include "sound/api.h"
#include "sound/kss.h"
#include "tools/capture/frame_pipe.h"
#include "tools/capture/picture_queue.h"
#include "tools/capture/schedule.h"
#include "tools/capture/sound_track.h"
#include "tools/capture/video.h"
#include "tools/kss-render/wav_render.h"
#include "tools/tool-files/tool_files.h"

namespace capture {
namespace {

constexpr int32_t kDepthBits = 16;  // what the show's window asks for

// Threads that compress pictures beside the frame loop: three keep up with it at 640 x 480;
// the renderer's own threads share the rest of the machine.
int32_t PictureWriters() {
  return std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency() / 4), 1, 3);
}

constexpr int kFailed = 1;   // exit code: the run could not be completed
constexpr int kRefused = 2;  // exit code: OUTDIR cannot be used, nothing was done

int Fail(const std::string& text, int code = kFailed) {
  std::fprintf(stderr, "emberbox-capture: %s\n", text.c_str());
  return code;
}

// What the frames are drawn on and written through: the picture queue, or the pipe to ffmpeg.
struct FrameOutput {
  PlatformOffscreenGl* surface = nullptr;
  PictureQueue pictures;
  std::string pathPrefix;  // OUTDIR/frame-
  int pipe = -1;           // the encoder's input; -1 on the picture route
  FramePipe frames;        // the frames on their way into it
};

// The video to make, when ffmpeg and ffprobe are there. Its file is begun before the first
// frame, so that a folder or a device of its name is refused before any work is done.
struct VideoPlan {
  std::string ffmpeg, ffprobe;
  bool make = false;
  std::string folder;         // OUTDIR, absolute
  toolfiles::Output video;    // emberbox.mp4
  toolfiles::Output silent;   // the pipe route: the encoded frames, before the sound is added
  pid_t encoder = 0;          // the pipe route: ffmpeg reading the frames
};

// ---------------------------------------------------------------------------------------------
// Set-up

// Creates OUTDIR when it is missing (its parent must exist). An existing folder is used only
// when it is empty, or when asked to with force: the run's files then replace those of their
// names (never writing through a link planted there), and nothing else in it is touched.
bool PrepareOutDir(const std::string& outDir, bool force, std::string* reason) {
  std::error_code error;
  const std::filesystem::path path(outDir);
  if (std::filesystem::is_directory(path, error)) {
    if (force || std::filesystem::is_empty(path, error)) return true;
    *reason = error ? error.message() : "it is not empty (--force writes into it all the same)";
    return false;
  }
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    *reason = "it is not a folder";
    return false;
  }
  if (!std::filesystem::create_directory(path, error)) {
    *reason = error ? error.message() : "it cannot be created";
    return false;
  }
  return true;
}

// The size asked for, else the first mode of the first display device, as the setup dialog
// would preselect it, else the engine's own default size.
void ChoosePictureSize(const Options& options, K3DInstance* instance) {
  if (options.width > 0) {
    instance->width = options.width;
    instance->height = options.height;
    return;
  }
  K3DDevice* devices = nullptr;
  int32_t deviceCount = 0;
  if (!instance->EnumerateDevices(&devices, &deviceCount)) return;
  const K3DDevice* device = nullptr;
  const K3DDisplayMode* mode = nullptr;
  if (ChosenDisplay(devices, deviceCount, 0, 0, &device, &mode)) {
    instance->width = mode->width;
    instance->height = mode->height;
  }
  for (int32_t i = 0; i < deviceCount; i++) delete[] devices[i].modes;
  delete[] devices;
}

// The music's length once through, found by mixing it silently to its end marker (the length
// does not depend on the volume, nor on the beeps, which only take voices).
double MusicSeconds(const Options& options) {
  const uint8_t* file = OpenFile(kMusicFile);
  if (!file) return kLongestCapture;
  const std::vector<uint8_t> image(file, file + GetFileSize(kMusicFile));
  CloseFile(file);
  kssrender::Options render;
  render.rate = options.rate;
  render.format = options.format;
  render.voices = kMixingVoices;
  kssrender::Result result;
  if (!kssrender::Render(image, render, [](const uint8_t*, size_t) {}, &result)) {
    return kLongestCapture;
  }
  return static_cast<double>(result.frames) / options.rate;
}

// The surface the frames are drawn on, in the engine's initial state.
bool StartDrawing(FrameOutput* out, std::string* reason) {
  const int32_t width = EngineInstance->width;
  const int32_t height = EngineInstance->height;
  const char* failure = "";
  out->surface = PlatformCreateOffscreenGl(width, height, kDepthBits, &failure);
  if (!out->surface) {
    *reason = "cannot draw offscreen at " + std::to_string(width) + "x" + std::to_string(height) +
              ": " + failure;
    return false;
  }
  K3DStartOffscreenDrawing();
  return true;
}

// The mixer as the show's start-up sets it up, and the file its output goes to.
bool StartSound(const Options& options, const std::string& path, SoundTrack* sound,
                std::string* reason) {
  KSS_MixerPreInit(kSilentTickLimit, kFeedbackShift, kFeedbackRingLength);
  if (!KSS_MixerSetup(options.format, options.rate, kMixingVoices)) {
    *reason = "Could not initialise KSS";
    return false;
  }
  return OpenSoundTrack(sound, path, options.format, options.rate, options.bufferMs, reason);
}

// The show was composed for 4:3: at another shape it is drawn into the largest 4:3 viewport in
// the middle, and the rest of the picture stays the clear colour, black. A 4:3 size keeps the
// whole picture, unchanged.
void KeepTheShowsShape(const Options& options) {
  const int32_t width = EngineInstance->width;
  const int32_t height = EngineInstance->height;
  const int64_t wide = int64_t{width} * 3, tall = int64_t{height} * 4;
  if (options.stretch || wide == tall) return;
  const K3DPoint size =
      wide > tall ? K3DPoint{height * 4 / 3, height} : K3DPoint{width, width * 3 / 4};
  Show.camera->SetViewport(size);
}

// The rest of the show's start-up, with its clock held at effect time 0.
void StartShow(const Options& options) {
  HoldApplicationClock(0);
  KSSModule* module = LoadMusic();
  BuildScene();
  KeepTheShowsShape(options);
  StartMusic(module);
  EngineInstance->StartProfiling();
  StartEffect();
}

// ---------------------------------------------------------------------------------------------
// Narration

// The JPEG decoder tells every step of its work. A capture is run for its files, so the story
// goes to OUTDIR/narration.txt (on the picture route) instead of the screen, unless asked for.
toolfiles::Output narration;

void WriteNarration(const char* text) { toolfiles::Write(&narration, text, std::strlen(text)); }

bool StartNarration(const Options& options, std::string* reason) {
  if (options.verbose) return true;  // the decoder's own writer: standard output
  JpegLog.callback = nullptr;
  if (options.videoOnly) return true;  // only the video is written
  if (!toolfiles::BeginOutput(options.outDir + "/narration.txt", &narration, reason)) return false;
  narration.durable = false;
  JpegLog.callback = WriteNarration;
  return true;
}

bool FinishNarration(std::string* reason) {
  if (!narration.file) return true;
  JpegLog.callback = nullptr;
  return toolfiles::FinishOutput(&narration, reason);
}

// ---------------------------------------------------------------------------------------------
// Progress

// On a terminal, one line rewritten in place about four times a second.
class Progress {
 public:
  explicit Progress(int64_t total) : total_(total), terminal_(isatty(STDERR_FILENO) == 1) {}

  void Update(int64_t done) {
    if (!terminal_) return;
    const auto now = Clock::now();
    if (done < total_ && now - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = now;
    const double rate = done / SecondsSince(start_);
    const int64_t left = rate > 0 ? static_cast<int64_t>((total_ - done) / rate + 0.5) : 0;
    std::fprintf(stderr, "\remberbox-capture: frame %lld of %lld, %.1f frames/s, %lld:%02lld left ",
                 static_cast<long long>(done), static_cast<long long>(total_), rate,
                 static_cast<long long>(left / 60), static_cast<long long>(left % 60));
    std::fflush(stderr);
  }

  void Finish(double seconds) {
    const double elapsed = SecondsSince(start_);
    if (terminal_) std::fputc('\n', stderr);
    std::fprintf(stderr,
                 "emberbox-capture: %lld frames (%.3f s of show) in %.1f s, %.1f frames/s\n",
                 static_cast<long long>(total_), seconds, elapsed, total_ / elapsed);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static double SecondsSince(Clock::time_point then) {
    return std::chrono::duration<double>(Clock::now() - then).count();
  }

  int64_t total_;
  bool terminal_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point shown_ = {};
};

// ---------------------------------------------------------------------------------------------
// Frames

// The show's frame n at its time, drawn and read back into pixels.
void DrawFrame(const Schedule& schedule, int64_t n, FrameOutput* out, uint8_t* pixels) {
  const double t = EffectTimeOf(schedule, n);
  HoldApplicationClock(t);
  PrepareFrameAt(static_cast<float>(t));
  // A failed frame leaves its text, as in the show.
  K3DDrawOffscreenFrame(*EngineInstance, Show.scene);
  PlatformReadOffscreenGl(out->surface, pixels);
}

// One frame, queued for writing as a picture or written into the pipe. The sound of the frame
// comes after it, so beeps typed in this frame start in its stretch of sound.
bool CaptureFrame(const Schedule& schedule, int64_t n, FrameOutput* out, SoundTrack* sound) {
  if (out->pipe >= 0) {
    DrawFrame(schedule, n, out, NextFrameBuffer(&out->frames));
    if (!HandFrame(&out->frames)) return false;
  } else {
    PictureSlot* slot = NextPicture(&out->pictures);
    if (!slot) return false;
    DrawFrame(schedule, n, out, slot->pixels.data());
    std::snprintf(slot->path.data(), slot->path.size(), "%s%05lld.png", out->pathPrefix.c_str(),
                  static_cast<long long>(n));
    QueuePicture(&out->pictures, slot);
  }
  MixSoundFrames(sound, SoundFramesOf(schedule, n));
  return !sound->failed;
}

// Every frame of the schedule. Returns false, with the reason, when a picture or the sound
// could not be written; on the pipe route, when ffmpeg stopped reading, the reason is left
// to its end.
bool CaptureFrames(const Schedule& schedule, FrameOutput* out, SoundTrack* sound,
                   std::string* reason) {
  const int32_t width = EngineInstance->width, height = EngineInstance->height;
  if (out->pipe < 0) {
    const int32_t writers = PictureWriters();
    if (!StartPictures(&out->pictures, width, height, out->pathPrefix.size() + 24, writers,
                       writers + 2)) {
      *reason = out->pictures.failure;
      return false;
    }
  } else if (!StartFramePipe(&out->frames, out->pipe, static_cast<size_t>(width) * height * 4,
                             height, reason)) {
    return false;
  }
  Progress progress(schedule.videoFrames);
  bool captured = true;
  for (int64_t n = 0; captured && n < schedule.videoFrames; n++) {
    captured = CaptureFrame(schedule, n, out, sound);
    progress.Update(n + 1);
  }
  if (out->pipe < 0 && !FinishPictures(&out->pictures)) {
    *reason = out->pictures.failure;
    return false;
  }
  if (out->pipe >= 0 && !FinishFramePipe(&out->frames)) captured = false;
  if (!captured) {
    *reason = sound->failed
                  ? "cannot write '" + sound->path + "': " + std::strerror(sound->file.writeError)
                  : "";
    return false;
  }
  progress.Finish(static_cast<double>(schedule.soundFrames) / schedule.rate);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Video

// OUTDIR as an absolute path without a trailing separator, for ffmpeg's file: URLs.
std::string AbsoluteFolder(const std::string& outDir) {
  std::error_code error;
  std::string folder = std::filesystem::absolute(outDir, error).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Finds ffmpeg and ffprobe. False when --video-only has none, before OUTDIR is touched.
bool FindVideoTools(const Options& options, VideoPlan* plan, std::string* reason) {
  plan->ffmpeg = FindOnPath("ffmpeg");
  plan->ffprobe = FindOnPath("ffprobe");
  plan->make = !plan->ffmpeg.empty() && !plan->ffprobe.empty();
  if (plan->make || !options.videoOnly) return true;
  *reason = "--video-only needs ffmpeg and ffprobe on the PATH; without them, leave it out for "
            "the pictures and the sound";
  return false;
}

// Begins the video's files. False when emberbox.mp4 cannot be written (a folder or a device of
// that name).
bool BeginVideo(const Options& options, VideoPlan* plan, std::string* reason) {
  if (!plan->make) return true;
  plan->folder = AbsoluteFolder(options.outDir);
  const std::string path = plan->folder + "/emberbox.mp4";
  if (!toolfiles::BeginOutput(path, &plan->video, reason)) return false;
  if (options.videoOnly && !toolfiles::BeginOutput(path, &plan->silent, reason)) {
    toolfiles::AbandonOutput(&plan->video);
    return false;
  }
  return true;
}

void AbandonVideo(VideoPlan* plan) {
  toolfiles::AbandonOutput(&plan->video);
  toolfiles::AbandonOutput(&plan->silent);
}

VideoJob JobOf(const Options& options, const Schedule& schedule, const VideoPlan& plan,
               const std::string& sound) {
  VideoJob job;
  job.ffmpeg = plan.ffmpeg;
  job.outDir = plan.folder;
  job.sound = sound;
  job.output = plan.video.temporary;
  job.fps = options.fps;
  job.width = EngineInstance->width;
  job.height = EngineInstance->height;
  job.videoFrames = schedule.videoFrames;
  // The sound's frames up to the end of the last picture: the WAV's own, then silence.
  job.soundFrames = schedule.videoFrames * schedule.rate / schedule.fps;
  job.showStats = isatty(STDERR_FILENO) == 1;
  return job;
}

// The video as ffmpeg left it, checked before it takes its name: an exit status of 0 has come
// with an empty file, and with one cut short by a full disk.
bool CheckVideo(const VideoPlan& plan, const Schedule& schedule, std::string* reason) {
  StreamCounts counts;
  std::string why;
  if (!CountStreams(plan.ffprobe, plan.video.temporary, &counts, &why)) {
    *reason = "ffmpeg left no whole video: " + why;
    return false;
  }
  if (counts.videoFrames == schedule.videoFrames && counts.soundPackets > 0) return true;
  *reason = "ffmpeg left a video of " + std::to_string(counts.videoFrames) + " frames and " +
            std::to_string(counts.soundPackets) + " sound packets, not " +
            std::to_string(schedule.videoFrames) + " frames with their sound";
  return false;
}

// The picture route's video: made from the finished pictures and WAV file.
int MakeVideoOfPictures(const Options& options, const Schedule& schedule, VideoPlan* plan) {
  if (plan->ffmpeg.empty()) {
    std::fprintf(stderr, "emberbox-capture: no ffmpeg on the PATH, so no emberbox.mp4\n");
    return 0;
  }
  if (!plan->make) {
    std::fprintf(stderr, "emberbox-capture: no ffprobe on the PATH to check a video with, so "
                         "no emberbox.mp4\n");
    return 0;
  }
  std::fprintf(stderr, "emberbox-capture: encoding %s/emberbox.mp4\n", options.outDir.c_str());
  const ProgramEnd end =
      EncodePictures(JobOf(options, schedule, *plan, plan->folder + "/emberbox.wav"));
  std::string reason;
  if (!Succeeded(end)) {
    reason = DescribeEnd(plan->ffmpeg, end);
  } else if (CheckVideo(*plan, schedule, &reason) &&
             toolfiles::FinishOutput(&plan->video, &reason)) {
    return 0;
  }
  return Fail(reason + "; the frames and the sound are in " + options.outDir);
}

// The pipe route: ffmpeg started on the frames before the first is drawn.
bool StartPipedVideo(const Options& options, const Schedule& schedule, VideoPlan* plan,
                     FrameOutput* out, std::string* reason) {
  // ffmpeg's end is told by its exit status, not by a signal on the next write.
  std::signal(SIGPIPE, SIG_IGN);
  VideoJob job = JobOf(options, schedule, *plan, "");
  job.output = plan->silent.temporary;
  job.showStats = false;  // the capture's own progress line counts the frames
  if (StartFrameEncoder(job, &plan->encoder, &out->pipe)) return true;
  *reason = "could not run " + plan->ffmpeg;
  return false;
}

// The pipe route's end: ffmpeg finishes the frames, then a second run adds the sound. The
// temporary files go whatever happens; only the checked video takes its name.
int FinishPipedVideo(const Options& options, const Schedule& schedule, VideoPlan* plan,
                     FrameOutput* out, SoundTrack* sound) {
  const ProgramEnd framesEnd = FinishFrameEncoder(plan->encoder, out->pipe);
  out->pipe = -1;
  std::string reason;
  if (!Succeeded(framesEnd)) {
    reason = DescribeEnd(plan->ffmpeg, framesEnd);
  } else if (CompleteSoundTrack(sound, &reason)) {
    std::fprintf(stderr, "emberbox-capture: adding the sound to %s/emberbox.mp4\n",
                 options.outDir.c_str());
    VideoJob job = JobOf(options, schedule, *plan, sound->file.temporary);
    job.showStats = false;  // a copy of the frames and the sound encoded: a moment's work
    const ProgramEnd soundEnd = AddSound(job, plan->silent.temporary);
    if (!Succeeded(soundEnd)) {
      reason = DescribeEnd(plan->ffmpeg, soundEnd);
    } else if (CheckVideo(*plan, schedule, &reason) &&
               toolfiles::FinishOutput(&plan->video, &reason)) {
      AbandonSoundTrack(sound);
      AbandonVideo(plan);
      return 0;
    }
  }
  return Fail(reason);
}

// The frames, the sound and the video, once everything is set up.
int CaptureAll(const Options& options, const Schedule& schedule, FrameOutput* out,
               SoundTrack* sound, VideoPlan* plan) {
  std::string reason;
  if (options.videoOnly && !StartPipedVideo(options, schedule, plan, out, &reason)) {
    return Fail(reason);
  }
  const bool captured = CaptureFrames(schedule, out, sound, &reason);
  if (!captured && out->pipe >= 0) {
    // The pipe failed when ffmpeg stopped reading: its end says why.
    const ProgramEnd end = FinishFrameEncoder(plan->encoder, out->pipe);
    out->pipe = -1;
    if (reason.empty()) reason = DescribeEnd(plan->ffmpeg, end);
  }
  if (!captured) {
    return Fail(reason.empty() ? "ffmpeg stopped reading the frames" : reason);
  }
  KSS_StopModule();
  if (options.videoOnly) return FinishPipedVideo(options, schedule, plan, out, sound);
  if (!CloseSoundTrack(sound, &reason) || !FinishNarration(&reason)) return Fail(reason);
  return MakeVideoOfPictures(options, schedule, plan);
}

// Everything after the video's files are begun; on a failure the caller removes what is
// unfinished.
int SetUpAndCapture(const Options& options, VideoPlan* plan, SoundTrack* sound) {
  std::string reason;
  if (!StartNarration(options, &reason)) return Fail(reason);
  EngineInstance = new (std::nothrow) K3DInstance;
  if (!EngineInstance) return Fail("Could not create K3D OpenGL instance");
  ChoosePictureSize(options, EngineInstance);
  FrameOutput out;
  out.pathPrefix = options.outDir + "/frame-";
  if (!StartDrawing(&out, &reason)) return Fail(reason);

  const double seconds = options.seconds > 0 ? options.seconds : MusicSeconds(options);
  const Schedule schedule = MakeSchedule(seconds, options.fps, options.rate);
  // On the pipe route the sound is a temporary file of the video's, never a WAV of its own.
  const std::string soundPath =
      options.videoOnly ? plan->video.path : options.outDir + "/emberbox.wav";
  if (!StartSound(options, soundPath, sound, &reason)) return Fail(reason);
  StartShow(options);
  const int code = CaptureAll(options, schedule, &out, sound, plan);
  KSS_MixerRelease();
  PlatformDestroyOffscreenGl(out.surface);
  return code;
}

}  // namespace

int RunCapture(const Options& options) {
  std::string reason;
  VideoPlan plan;
  if (!FindVideoTools(options, &plan, &reason)) return Fail(reason, kRefused);
  if (!PrepareOutDir(options.outDir, options.force, &reason)) {
    return Fail("cannot write into OUTDIR '" + options.outDir + "': " + reason, kRefused);
  }
  if (!BeginVideo(options, &plan, &reason)) return Fail(reason);
  SoundTrack sound;
  const int code = SetUpAndCapture(options, &plan, &sound);
  if (code != 0) {
    // Whatever is unfinished goes; what was put in place stays.
    AbandonSoundTrack(&sound);
    AbandonVideo(&plan);
    toolfiles::AbandonOutput(&narration);
  }
  return code;
}

}  // namespace capture
