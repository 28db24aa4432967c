// Mixer throughput against two independent players, all three in this process: each module is
// rendered at 44100 Hz 16-bit stereo with the settings that make the three comparable (the
// nearest sample, no volume ramping where the player allows, full stereo separation, no gain,
// and no dither: libopenmpt dithers its 16-bit output unless told not to, which costs it time
// the others do not spend) by our mixer, by libopenmpt and by libxmp, the same number of frames
// each (our song length, at most --seconds). Only the rendering is timed, in CPU seconds of this
// thread; loading and restarting are not. The players take turns within every run, in an order
// that rotates from run to run and module to module, so that none always goes first (with a cold
// cache) or last; each run's ratios are measured side by side, and the table shows the median
// over the runs of each figure: audio seconds per CPU second and our ratio to each.
//
// Each module's loudness is measured once per player, untimed, as the RMS over the whole render
// (in dB below full scale): a module that is silent in any player (RMS under one step of the
// 16-bit output) says nothing about mixing speed, and is shown but left out of the means.
//
//   sound_mixer_bench [--runs N] [--seconds S] [--audio S] [MODULE.it ...]
//
// Without modules on the command line: the show's song and, when the folder exists, every
// .it file in the third-party corpus folder the build was configured with.
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/api.h"
#include "sound/it_loader.h"
#include "sound/kss.h"
#include "tools/kss-render/wav_render.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBlockFrames = 4096;

struct Settings {
  int runs = 5;
  double seconds = 60;   // longest render
  double audio = 300;    // audio seconds rendered per player and module in one run
  std::vector<std::string> paths;
};

struct Song {
  std::string name;
  std::vector<uint8_t> image;
  int64_t frames = 0;  // per render
  int renders = 1;     // per run
};

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + now.tv_nsec / 1e9;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One player's renders of one module: Restart (untimed) before each, Render (timed) the frames.
// Returns the CPU seconds, or a negative value when the player cannot play the module.
class Player {
 public:
  virtual ~Player() = default;
  virtual bool Load(const std::vector<uint8_t>& image) = 0;
  virtual void Restart() = 0;
  virtual void Render(int16_t* buffer, int32_t frames) = 0;
};

class Ours : public Player {
 public:
  Ours() {
    KSS_MixerPreInit(300, 1, 2048);
    KSS_MixerSetup(KSS_FORMAT_16BIT_STEREO, kRate, 32);
  }
  ~Ours() override {
    KSS_StopModule();
    KSS_MixerRelease();
    if (module_ != nullptr) ReleaseModule(module_);
  }
  bool Load(const std::vector<uint8_t>& image) override {
    module_ = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
    return module_ != nullptr;
  }
  void Restart() override { KSS_PlayModule(module_); }
  void Render(int16_t* buffer, int32_t frames) override { KSS_Mix(frames * 4, buffer); }

 private:
  KSSModule* module_ = nullptr;
};

class Openmpt : public Player {
 public:
  ~Openmpt() override {
    if (module_ != nullptr) openmpt_module_destroy(module_);
  }
  bool Load(const std::vector<uint8_t>& image) override {
    module_ = openmpt_module_create_from_memory2(image.data(), image.size(), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    if (module_ == nullptr) return false;
    openmpt_module_set_render_param(module_, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    openmpt_module_set_render_param(module_, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 0);
    openmpt_module_set_render_param(module_, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    openmpt_module_set_render_param(module_, OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, 0);
    openmpt_module_ctl_set_boolean(module_, "render.resampler.emulate_amiga", 0);
    if (!openmpt_module_ctl_set_integer(module_, "dither", 0)) {
      std::fputs("sound_mixer_bench: this libopenmpt cannot turn its dither off\n", stderr);
      return false;
    }
    openmpt_module_set_repeat_count(module_, -1);  // as many frames as asked for
    return true;
  }
  void Restart() override { openmpt_module_set_position_seconds(module_, 0); }
  void Render(int16_t* buffer, int32_t frames) override {
    openmpt_module_read_interleaved_stereo(module_, kRate, static_cast<size_t>(frames), buffer);
  }

 private:
  openmpt_module* module_ = nullptr;
};

class Xmp : public Player {
 public:
  Xmp() : context_(xmp_create_context()) {}
  ~Xmp() override {
    if (started_) xmp_end_player(context_);
    if (loaded_) xmp_release_module(context_);
    xmp_free_context(context_);
  }
  bool Load(const std::vector<uint8_t>& image) override {
    loaded_ = xmp_load_module_from_memory(context_, image.data(), long(image.size())) == 0;
    return loaded_;
  }
  void Restart() override {
    if (started_) xmp_end_player(context_);
    started_ = xmp_start_player(context_, kRate, 0) == 0;
    xmp_set_player(context_, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    xmp_set_player(context_, XMP_PLAYER_MIX, 100);
  }
  void Render(int16_t* buffer, int32_t frames) override {
    xmp_play_buffer(context_, buffer, frames * 4, 0);  // loop count 0: never ends
  }

 private:
  xmp_context context_;
  bool loaded_ = false, started_ = false;
};

enum Which { kOurs, kOpenmpt, kXmp, kPlayers };
const char* const kNames[kPlayers] = {"ours", "libopenmpt", "libxmp"};

Player* NewPlayer(int which) {
  if (which == kOurs) return new Ours;
  if (which == kOpenmpt) return new Openmpt;
  return new Xmp;
}

constexpr double kSilentRms = 1.0;  // one step of the 16-bit output

// The RMS of one render of the song's frames by the player (in 16-bit steps, both channels),
// or -1 when it cannot load the module. Untimed.
double MeasureRms(int which, const Song& song) {
  Player* player = NewPlayer(which);
  double rms = -1;
  if (player->Load(song.image)) {
    std::vector<int16_t> buffer(2 * kBlockFrames);
    double squares = 0;
    player->Restart();
    for (int64_t done = 0; done < song.frames; done += kBlockFrames) {
      const int32_t frames =
          static_cast<int32_t>(std::min<int64_t>(kBlockFrames, song.frames - done));
      player->Render(buffer.data(), frames);
      for (int32_t i = 0; i < 2 * frames; ++i) squares += double(buffer[i]) * buffer[i];
    }
    rms = std::sqrt(squares / (2.0 * double(song.frames)));
  }
  delete player;
  return rms;
}

double Decibels(double rms) { return rms > 0 ? 20 * std::log10(rms / 32768) : -999; }

// Audio seconds per CPU second of one run, or -1 when the player cannot load the module.
double MeasureRun(int which, const Song& song) {
  Player* player = NewPlayer(which);
  double rate = -1;
  if (player->Load(song.image)) {
    std::vector<int16_t> buffer(2 * kBlockFrames);
    double cpu = 0;
    for (int render = 0; render < song.renders; ++render) {
      player->Restart();
      const double start = ThreadCpuSeconds();
      for (int64_t done = 0; done < song.frames; done += kBlockFrames) {
        player->Render(buffer.data(),
                       static_cast<int32_t>(std::min<int64_t>(kBlockFrames, song.frames - done)));
      }
      cpu += ThreadCpuSeconds() - start;
    }
    rate = double(song.frames) * song.renders / kRate / cpu;
  }
  delete player;
  return rate;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool ParseArguments(int argc, char** argv, Settings* settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag.rfind("--", 0) != 0) {
      settings->paths.push_back(flag);
      continue;
    }
    if (i + 1 >= argc) return false;
    const double value = std::atof(argv[++i]);
    if (flag == "--runs" && value >= 1) {
      settings->runs = static_cast<int>(value);
    } else if (flag == "--seconds" && value > 0) {
      settings->seconds = value;
    } else if (flag == "--audio" && value > 0) {
      settings->audio = value;
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::string> DefaultPaths() {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ITCORPUS, error)) {
    if (entry.path().extension() == ".it") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  paths.insert(paths.begin(), MUSIC);
  return paths;
}

// Our song length: until the song first restarts, at most the longest render.
int64_t SongFrames(const std::vector<uint8_t>& image, double longest) {
  kssrender::Options options;
  options.seconds = 0;
  kssrender::Result result;
  const auto discard = [](const uint8_t*, size_t) {};
  if (!kssrender::Render(image, options, discard, &result)) return 0;
  return std::min<int64_t>(result.frames, static_cast<int64_t>(longest * kRate));
}

std::vector<Song> LoadSongs(const Settings& settings) {
  std::vector<Song> songs;
  for (const std::string& path : settings.paths) {
    Song song{std::filesystem::path(path).filename().string(), ReadFile(path)};
    song.frames = song.image.empty() ? 0 : SongFrames(song.image, settings.seconds);
    if (song.frames == 0) {
      std::fprintf(stderr, "sound_mixer_bench: %s does not play, left out\n", path.c_str());
      continue;
    }
    song.renders =
        std::max(1, static_cast<int>(std::ceil(settings.audio * kRate / double(song.frames))));
    songs.push_back(std::move(song));
  }
  return songs;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ParseArguments(argc, argv, &settings)) {
    std::fputs("usage: sound_mixer_bench [--runs N] [--seconds S] [--audio S] [MODULE.it ...]\n",
               stderr);
    return 2;
  }
  if (settings.paths.empty()) settings.paths = DefaultPaths();
  const std::vector<Song> songs = LoadSongs(settings);
  std::vector<std::vector<double>> rms(songs.size(), std::vector<double>(kPlayers));
  for (size_t s = 0; s < songs.size(); ++s) {
    for (int p = 0; p < kPlayers; ++p) rms[s][p] = MeasureRms(p, songs[s]);
  }
  // rates[song][player][run], ratios[song][player][run] (ours over the player, in that run)
  std::vector<std::vector<std::vector<double>>> rates(songs.size()), ratios(songs.size());
  for (size_t s = 0; s < songs.size(); ++s) {
    rates[s].resize(kPlayers);
    ratios[s].resize(kPlayers);
  }
  for (int run = 0; run < settings.runs; ++run) {
    for (size_t s = 0; s < songs.size(); ++s) {
      double rate[kPlayers];
      // Run r, module s: the player (r + s) mod 3 goes first, then the others in turn.
      for (int turn = 0; turn < kPlayers; ++turn) {
        const int p = (run + static_cast<int>(s) + turn) % kPlayers;
        rate[p] = MeasureRun(p, songs[s]);
      }
      for (int p = 0; p < kPlayers; ++p) {
        rates[s][p].push_back(rate[p]);
        ratios[s][p].push_back(rate[p] > 0 ? rate[kOurs] / rate[p] : -1);
      }
    }
  }
  std::printf("audio seconds per CPU second (median of %d runs), ratio = ours / theirs\n",
              settings.runs);
  std::printf("all at 44100 Hz 16-bit stereo, nearest sample, no volume ramping, stereo "
              "separation 100 %%, no gain; libopenmpt with dither off (dither=0)\n");
  std::printf("RMS in dBFS over each player's render (ours/libopenmpt/libxmp); a module silent "
              "in any player is left out of the means\n");
  std::printf("%-34s %8s %10s %13s %10s %9s %9s  %-17s %s\n", "module", "audio s", kNames[0],
              "openmpt-dith0", kNames[2], "/openmpt", "/xmp", "RMS dBFS", "sounds");
  double logOpenmpt = 0, logXmp = 0;
  int counted = 0;
  for (size_t s = 0; s < songs.size(); ++s) {
    const double openmptRatio = Median(ratios[s][kOpenmpt]);
    const double xmpRatio = Median(ratios[s][kXmp]);
    bool sounds = true;
    for (int p = 0; p < kPlayers; ++p) sounds = sounds && rms[s][p] >= kSilentRms;
    char loudness[40];
    std::snprintf(loudness, sizeof loudness, "%.0f/%.0f/%.0f", Decibels(rms[s][kOurs]),
                  Decibels(rms[s][kOpenmpt]), Decibels(rms[s][kXmp]));
    std::printf("%-34s %8.1f %10.0f %13.0f %10.0f %8.2fx %8.2fx  %-17s %s\n",
                songs[s].name.c_str(), double(songs[s].frames) / kRate, Median(rates[s][kOurs]),
                Median(rates[s][kOpenmpt]), Median(rates[s][kXmp]), openmptRatio, xmpRatio,
                loudness, sounds ? "yes" : "no (left out)");
    if (sounds && openmptRatio > 0 && xmpRatio > 0) {
      logOpenmpt += std::log(openmptRatio);
      logXmp += std::log(xmpRatio);
      ++counted;
    }
  }
  if (counted > 0) {
    std::printf("%-34s %8s %10s %13s %10s %8.2fx %8.2fx  (%d modules)\n", "geometric mean", "",
                "", "", "", std::exp(logOpenmpt / counted), std::exp(logXmp / counted), counted);
  }
  return 0;
}
