// The capture run. The order follows the show's start-up: engine instance and picture size,
// drawing surface, sound, music, scene, music started; then the effect's frames. The show's
// clock is held at each frame's time, so the teletype's cursor blinks on frame time too and
// two runs give the same files.
//
// Sections: Set-up, Progress, Frames, Run.
#include "tools/capture/capture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "services/clock.h"
#include "services/exit.h"
#include "services/file_store.h"
#include "app/startup.h"
#include "effect/effect_loop.h"
#include "effect/scene.h"
#include "engine/k3d.h"
#include "platform/offscreen_gl.h"
#include "sound/kss.h"
#include "sound/mixer.h"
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

// What the frames are drawn on and written through.
struct FrameOutput {
  PlatformOffscreenGl* surface = nullptr;
  PictureQueue pictures;
  std::string pathPrefix;  // OUTDIR/frame-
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
bool StartSound(const Options& options, SoundTrack* sound, std::string* reason) {
  KSS_MixerPreInit(kSilentTickLimit, kFeedbackShift, kFeedbackRingLength);
  if (!KSS_MixerSetup(options.format, options.rate, kMixingVoices)) {
    *reason = "Could not initialise KSS";
    return false;
  }
  const std::string wav = options.outDir + "/emberbox.wav";
  return OpenSoundTrack(sound, wav, options.format, options.rate, options.bufferMs, reason);
}

// The rest of the show's start-up, with its clock held at effect time 0.
void StartShow() {
  HoldApplicationClock(0);
  KSSModule* module = LoadMusic();
  BuildScene();
  StartMusic(module);
  EngineInstance->StartProfiling();
  StartEffect();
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

// One picture: the show's frame at its time, drawn, read back and queued for writing. The
// sound of the frame comes after it, so beeps typed in this frame start in its stretch of
// sound.
bool CaptureFrame(const Schedule& schedule, int64_t n, FrameOutput* out, SoundTrack* sound) {
  PictureSlot* slot = NextPicture(&out->pictures);
  if (!slot) return false;
  const double t = EffectTimeOf(schedule, n);
  HoldApplicationClock(t);
  PrepareFrameAt(static_cast<float>(t));
  // A failed frame leaves its text, as in the show.
  K3DDrawOffscreenFrame(*EngineInstance, EffectScene);
  PlatformReadOffscreenGl(out->surface, slot->pixels.data());
  std::snprintf(slot->path.data(), slot->path.size(), "%s%05lld.png", out->pathPrefix.c_str(),
                static_cast<long long>(n));
  QueuePicture(&out->pictures, slot);
  MixSoundFrames(sound, SoundFramesOf(schedule, n));
  return !sound->failed;
}

// Every frame of the schedule, the pictures written beside the frame loop. Returns false,
// with the reason, when a picture or the sound could not be written.
bool CaptureFrames(const Schedule& schedule, FrameOutput* out, SoundTrack* sound,
                   std::string* reason) {
  const int32_t writers = PictureWriters();
  if (!StartPictures(&out->pictures, EngineInstance->width, EngineInstance->height,
                     out->pathPrefix.size() + 24, writers, writers + 2)) {
    *reason = out->pictures.failure;
    return false;
  }
  Progress progress(schedule.videoFrames);
  bool captured = true;
  for (int64_t n = 0; captured && n < schedule.videoFrames; n++) {
    captured = CaptureFrame(schedule, n, out, sound);
    progress.Update(n + 1);
  }
  if (!FinishPictures(&out->pictures)) {
    *reason = out->pictures.failure;
    return false;
  }
  if (!captured) {
    *reason = "cannot write '" + sound->path + "': " + std::strerror(sound->file.writeError);
    return false;
  }
  progress.Finish(static_cast<double>(schedule.soundFrames) / schedule.rate);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Run

// OUTDIR as an absolute path without a trailing separator, for ffmpeg's file: URLs.
std::string AbsoluteFolder(const std::string& outDir) {
  std::error_code error;
  std::string folder = std::filesystem::absolute(outDir, error).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

int MakeVideo(const Options& options, const Schedule& schedule) {
  const std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) {
    std::fprintf(stderr, "emberbox-capture: no ffmpeg on the PATH, so no emberbox.mp4\n");
    return 0;
  }
  std::fprintf(stderr, "emberbox-capture: encoding %s/emberbox.mp4\n", options.outDir.c_str());
  const std::string folder = AbsoluteFolder(options.outDir);
  toolfiles::Output video;
  std::string reason;
  if (!toolfiles::BeginOutput(folder + "/emberbox.mp4", &video, &reason)) return Fail(reason);
  const int code =
      EncodeVideo({ffmpeg, folder, video.temporary, options.fps, schedule.videoFrames});
  if (code == 0) return toolfiles::FinishOutput(&video, &reason) ? 0 : Fail(reason);
  toolfiles::AbandonOutput(&video);
  if (code < 0) return Fail("could not run " + ffmpeg);
  return Fail("ffmpeg failed with exit code " + std::to_string(code) +
              "; the frames and the sound are in " + options.outDir);
}

}  // namespace

int RunCapture(const Options& options) {
  std::string reason;
  if (!PrepareOutDir(options.outDir, options.force, &reason)) {
    return Fail("cannot write into OUTDIR '" + options.outDir + "': " + reason, kRefused);
  }
  EngineInstance = new (std::nothrow) K3DInstance;
  if (!EngineInstance) return Fail("Could not create K3D OpenGL instance");
  ChoosePictureSize(options, EngineInstance);
  FrameOutput out;
  out.pathPrefix = options.outDir + "/frame-";
  if (!StartDrawing(&out, &reason)) return Fail(reason);

  const double seconds = options.seconds > 0 ? options.seconds : MusicSeconds(options);
  const Schedule schedule = MakeSchedule(seconds, options.fps, options.rate);
  SoundTrack sound;
  if (!StartSound(options, &sound, &reason)) return Fail(reason);
  StartShow();
  if (!CaptureFrames(schedule, &out, &sound, &reason)) {
    AbandonSoundTrack(&sound);
    return Fail(reason);
  }
  KSS_StopModule();
  if (!CloseSoundTrack(&sound, &reason)) return Fail(reason);
  KSS_MixerRelease();
  PlatformDestroyOffscreenGl(out.surface);
  return MakeVideo(options, schedule);
}

}  // namespace capture
