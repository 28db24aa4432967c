// Playing a tiny module from the IT writer tick by tick: the mixer is set up, the module
// written, loaded and started, and each Tick() renders exactly one player tick through KSS_Mix,
// so a test can look at the module's channels and voices between ticks.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/kss.h"
#include "tests/support/itwriter/it_writer.h"

namespace songtest {

struct Setup {
  int32_t format = KSS_FORMAT_16BIT_STEREO;
  int32_t rate = 44100;
  int32_t voices = 32;
  int32_t silentTickLimit = 300;
  int32_t mixVolume = -1;  // -1 keeps the module's own
};

class Song {
 public:
  explicit Song(const itwriter::Module& module, const Setup& setup = Setup{});
  ~Song();
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  // Renders the next tick and returns its output bytes.
  std::vector<uint8_t> Tick();
  // Renders count ticks and returns their output one after another.
  std::vector<uint8_t> Ticks(int count);
  // The 16-bit values of a 16-bit rendering (left, right interleaved in stereo).
  static std::vector<int16_t> Values16(const std::vector<uint8_t>& bytes);

  KSSModule* module() const { return module_; }
  KSSChannel& channel(int index) const { return module_->channels[index]; }
  KSSVoice* voiceOf(int channel) const { return module_->channels[channel].voice; }
  KSSVoice& voice(int index) const { return module_->voices[index]; }  // 0-based
  int frameBytes() const { return frameBytes_; }

 private:
  KSSModule* module_ = nullptr;
  int frameBytes_ = 4;
};

// TinyModule with pattern 0 of `rows` rows at the given speed and tempo; sample 1 plays a
// 32-sample square wave looped.
itwriter::Module OnePattern(int rows = 8, int speed = 6, int tempo = 125);

// A module whose instrument 1 plays sample 1 whose values are 1, 2, .. count (8-bit), at
// c5Speed, with the given loop flags and bounds: positions can be read back from the output.
itwriter::Module RampModule(int count, uint32_t c5Speed, uint8_t loopFlags, uint32_t loopStart,
                            uint32_t loopEnd);

itwriter::Entry Note(int16_t note, int16_t instrument = 1, uint8_t command = 0,
                     uint8_t parameter = 0, int16_t volume = -1);
itwriter::Entry Effect(char letter, uint8_t parameter);
// A beep-length (1925 samples) 8-bit square wave, for the sound-effect cases.
const std::vector<int8_t>& Beep();

}  // namespace songtest
