// The render loop: whole ticks at a time, so that the tick in which the song restarts at its
// end marker is found exactly and left out.
#include "tools/kss-render/wav_render.h"

#include <algorithm>

#include "services/show_sound.h"  // the show's silent-tick limit, feedback shift, ring length
#include "sound/api.h"
#include "sound/codes/codes.h"
#include "sound/it_loader.h"
#include "sound/kss.h"
#include "tools/little-endian/little_endian.h"

namespace kssrender {
namespace {

constexpr int64_t kProgressEvery = 1 << 16;  // frames

class Renderer {
 public:
  Renderer(int32_t format, int32_t ringBytes, const Sink& sink, const Progress& progress)
      : frameBytes_(FrameBytes(format)), silence_(kss::DecodeFormat(format).silence), sink_(sink),
        progress_(progress) {
    // A driver's buffer starts silent.
    const size_t wholeFrames = static_cast<size_t>(ringBytes / frameBytes_ * frameBytes_);
    ring_.assign(wholeFrames, silence_);
  }

  // Mixes count frames into the buffer (through the ring, when there is one, in as many pieces
  // as its wrap makes); Deliver passes them on.
  void Mix(int32_t count) {
    const size_t bytes = static_cast<size_t>(count) * frameBytes_;
    if (ring_.empty()) {
      // A plain buffer holds silence, so that feedback mode adds nothing to a fresh mix instead
      // of the bytes an earlier call of another length left behind.
      buffer_.assign(bytes, silence_);
      KSS_Mix(static_cast<int32_t>(bytes), buffer_.data());
      return;
    }
    buffer_.resize(bytes);
    for (size_t done = 0; done < bytes;) {
      const size_t piece = std::min(bytes - done, ring_.size() - ringAt_);
      KSS_Mix(static_cast<int32_t>(piece), ring_.data() + ringAt_);
      std::copy_n(ring_.data() + ringAt_, piece, buffer_.data() + done);
      done += piece;
      ringAt_ = (ringAt_ + piece) % ring_.size();
    }
  }

  void Deliver() {
    const int64_t count = static_cast<int64_t>(buffer_.size()) / frameBytes_;
    sink_(buffer_.data(), buffer_.size());
    frames_ += count;
    if (progress_ && frames_ / kProgressEvery != (frames_ - count) / kProgressEvery) {
      progress_(frames_);
    }
  }

  int64_t frames() const { return frames_; }

 private:
  int32_t frameBytes_;
  uint8_t silence_;  // the byte value of silence in the output format
  const Sink& sink_;
  const Progress& progress_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> ring_;
  size_t ringAt_ = 0;  // where the next piece goes in ring_
  int64_t frames_ = 0;
};

// Until the first restart at the end marker: the frame that starts a new tick is mixed alone,
// and dropped when that tick began the song again. Returns true when the end was reached.
bool RenderUntilSongEnd(Renderer* renderer, int64_t limit) {
  while (renderer->frames() < limit) {
    const int32_t pending = KSS_MixerPendingFrames();
    if (pending > 0) {
      renderer->Mix(static_cast<int32_t>(std::min<int64_t>(pending, limit - renderer->frames())));
      renderer->Deliver();
      continue;
    }
    const int32_t restarts = KSS_MixerSongRestarts();
    renderer->Mix(1);
    if (KSS_MixerSongRestarts() != restarts) return true;
    renderer->Deliver();
  }
  return false;
}

void RenderFor(Renderer* renderer, int64_t frames) {
  constexpr int64_t kBlock = 4096;
  while (renderer->frames() < frames) {
    renderer->Mix(static_cast<int32_t>(std::min(kBlock, frames - renderer->frames())));
    renderer->Deliver();
  }
}

}  // namespace

int32_t FrameBytes(int32_t format) { return kss::DecodeFormat(format).frameBytes; }

std::vector<uint8_t> WavHeader(int64_t frames, int32_t rate, int32_t format) {
  std::vector<uint8_t> header(44, 0);
  const kss::FormatLayout layout = kss::DecodeFormat(format);
  const uint32_t frameBytes = static_cast<uint32_t>(layout.frameBytes);
  const uint32_t dataBytes = static_cast<uint32_t>(frames * frameBytes);
  std::copy_n("RIFF", 4, header.begin());
  Put32(header, 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, header.begin() + 8);
  Put32(header, 16, 16);
  Put16(header, 20, 1);  // PCM
  Put16(header, 22, static_cast<uint32_t>(layout.channels));
  Put32(header, 24, static_cast<uint32_t>(rate));
  Put32(header, 28, static_cast<uint32_t>(rate) * frameBytes);
  Put16(header, 32, frameBytes);
  Put16(header, 34, static_cast<uint32_t>(layout.bitsPerSample));
  std::copy_n("data", 4, header.begin() + 36);
  Put32(header, 40, dataBytes);
  return header;
}

int Render(const std::vector<uint8_t>& image, const Options& options, const Sink& sink,
           Result* result, const Progress& progress) {
  KSS_MixerPreInit(kSilentTickLimit, kFeedbackShift, kFeedbackRingLength);
  if (!KSS_MixerSetup(options.format, options.rate, options.voices)) return 0;
  KSSModule* module = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
  if (module == nullptr) {
    KSS_MixerRelease();
    return 0;
  }
  if (options.mixVolume >= 0) module->mixVolume = options.mixVolume;
  KSS_PlayModule(module);
  Renderer renderer(options.format, options.ringBytes, sink, progress);
  *result = Result{};
  if (options.seconds > 0) {
    RenderFor(&renderer, static_cast<int64_t>(options.seconds * options.rate));
  } else {
    const int64_t limit = static_cast<int64_t>(kLongestSong * options.rate);
    result->reachedEnd = RenderUntilSongEnd(&renderer, limit);
  }
  result->frames = renderer.frames();
  KSS_StopModule();
  KSS_MixerRelease();
  ReleaseModule(module);
  KSS_LastError = KSS_ERROR_NONE;
  return 1;
}

}  // namespace kssrender
