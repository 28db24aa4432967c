// The tick-by-tick player for tests.
#include "tests/support/song/song.h"

#include <cstdlib>

#include "gtest/gtest.h"
#include "sound/api.h"
#include "sound/it_loader.h"

namespace songtest {

// Brings the mixer up first, then loads the module and starts it last, so that Tick can render at
// once. Setup failures abort, since a constructor has no status to return.
Song::Song(const itwriter::Module& module, const Setup& setup) {
  KSS_MixerPreInit(setup.silentTickLimit, 1, 0);
  if (!KSS_MixerSetup(setup.format, setup.rate, setup.voices)) std::abort();
  const std::vector<uint8_t> image = itwriter::WriteModule(module);
  module_ = KSS_LoadIT(image.data(), static_cast<int32_t>(image.size()), 0);
  if (module_ == nullptr) {
    ADD_FAILURE() << "the writer's module does not load: " << KSS_ErrorText[KSS_LastError];
    std::abort();
  }
  // Changed before playback starts, so the first tick already uses it. Zero counts as a volume;
  // only negative values keep the module's own.
  if (setup.mixVolume >= 0) module_->mixVolume = setup.mixVolume;
  frameBytes_ = kss::DecodeFormat(setup.format).frameBytes;
  KSS_PlayModule(module_);
}

// Playback stops and the mixer is released before the module they work on is freed.
Song::~Song() {
  KSS_StopModule();
  KSS_MixerRelease();
  ReleaseModule(module_);
}

// Mixing a single frame makes the player begin its next tick; the frames then pending are the
// remainder of that tick. With 881 pending, a 16-bit stereo tick is 882 frames, or 3528 bytes.
std::vector<uint8_t> Song::Tick() {
  // One frame starts the tick; the rest of its chunk follows.
  std::vector<uint8_t> out(frameBytes_);
  KSS_Mix(frameBytes_, out.data());
  const int32_t rest = KSS_MixerPendingFrames();
  out.resize(static_cast<size_t>(1 + rest) * frameBytes_);
  // The pointer is taken again after the resize, which may have moved the buffer; the first frame
  // is kept in front.
  KSS_Mix(rest * frameBytes_, out.data() + frameBytes_);
  return out;
}

std::vector<uint8_t> Song::Ticks(int count) {
  std::vector<uint8_t> all;
  for (int i = 0; i < count; ++i) {
    const std::vector<uint8_t> tick = Tick();
    all.insert(all.end(), tick.begin(), tick.end());
  }
  return all;
}

std::vector<int16_t> Song::Values16(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> values(bytes.size() / 2);
  for (size_t i = 0; i < values.size(); ++i) {
    // Low byte first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1 after the cast. An odd byte
    // at the end is dropped.
    values[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return values;
}

// The arguments are narrowed without a check: speed and tempo must fit in 8 bits, rows in 16.
itwriter::Module OnePattern(int rows, int speed, int tempo) {
  itwriter::Module module = itwriter::TinyModule();
  module.patterns[0] = itwriter::Pattern(static_cast<uint16_t>(rows));
  module.speed = static_cast<uint8_t>(speed);
  module.tempo = static_cast<uint8_t>(tempo);
  return module;
}

itwriter::Module RampModule(int count, uint32_t c5Speed, uint8_t loopFlags, uint32_t loopStart,
                            uint32_t loopEnd) {
  itwriter::Module module = OnePattern(8, 6, 125);
  itwriter::Sample& ramp = module.samples[0];
  ramp.data.clear();
  // Values start at 1, so the value v stands at position v - 1 and no sample is mistaken for
  // silence.
  for (int i = 1; i <= count; ++i) ramp.data.push_back(static_cast<int16_t>(i));
  ramp.c5Speed = c5Speed;
  ramp.loopFlags = loopFlags;
  ramp.loopStart = loopStart;
  ramp.loopEnd = loopEnd;
  // The sustain loop gets the same bounds, so they apply whichever loop loopFlags turns on.
  ramp.sustainStart = loopStart;
  ramp.sustainEnd = loopEnd;
  return module;
}

itwriter::Entry Note(int16_t note, int16_t instrument, uint8_t command, uint8_t parameter,
                     int16_t volume) {
  return {.note = note, .instrument = instrument, .volume = volume, .command = command,
          .parameter = parameter};
}

// Note, instrument and volume keep the defaults of Entry.
itwriter::Entry Effect(char letter, uint8_t parameter) {
  return {.command = itwriter::Command(letter), .parameter = parameter};
}

// Built on the first call and kept until the program ends, so the reference stays valid between
// tests.
const std::vector<int8_t>& Beep() {
  static const std::vector<int8_t> beep = [] {
    std::vector<int8_t> data(1925);
    // Eight samples at -60, then eight at 60: a period of 16. The 1925 samples are 120 periods and
    // five more at -60.
    for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 8) % 2 ? 60 : -60;
    return data;
  }();
  return beep;
}

}  // namespace songtest
