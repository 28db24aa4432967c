// The metronome copy of a module: one free channel clicks on every row of every pattern; all
// other channels lose their notes, instruments and volume columns but keep their commands, which
// still steer the song (and the channels are switched off as well).
#include <algorithm>

#include "tools/kss-compare/compare.h"

namespace ksscompare {
namespace {

int FirstFreeChannel(const itwriter::Module& module) {
  int used = -1;
  for (const itwriter::Pattern& pattern : module.patterns) {
    for (const itwriter::Cell& cell : pattern.cells) used = std::max(used, int(cell.channel));
  }
  return used + 1;
}

void DropMixerCommand(itwriter::Entry* entry) {
  if (entry->command == itwriter::Command('S') && entry->parameter < 0x30) entry->command = 0;
}

// Keeps what steers the song's timing. The filter and echo commands go too: they would smear
// the clicks.
void Silence(itwriter::Entry* entry) {
  entry->note = -1;
  entry->instrument = 0;
  entry->volume = -1;
  DropMixerCommand(entry);
}

}  // namespace

itwriter::Module WithoutMixerCommands(const itwriter::Module& module) {
  itwriter::Module copy = module;
  for (itwriter::Pattern& pattern : copy.patterns) {
    for (itwriter::Cell& cell : pattern.cells) DropMixerCommand(&cell.entry);
  }
  return copy;
}

bool MetronomeCopy(const itwriter::Module& module, itwriter::Module* copy) {
  const int channel = FirstFreeChannel(module);
  if (channel >= 64) return false;
  *copy = module;
  for (uint8_t& pan : copy->channelPan) pan |= 0x80;
  copy->channelPan[channel] = 32;
  copy->channelVolume[channel] = 64;
  itwriter::Sample click;
  click.name = "click";
  click.compressed = false;
  click.data.assign(64, 0);
  click.data[0] = 127;
  copy->samples.push_back(click);
  copy->instruments.push_back(
      itwriter::SimpleInstrument(static_cast<uint8_t>(copy->samples.size())));
  const int16_t instrument = static_cast<int16_t>(copy->instruments.size());
  for (itwriter::Pattern& pattern : copy->patterns) {
    for (itwriter::Cell& cell : pattern.cells) Silence(&cell.entry);
    for (uint16_t row = 0; row < pattern.rows; ++row) {
      pattern.Set(row, static_cast<uint8_t>(channel),
                  {.note = 60, .instrument = instrument, .volume = 64});
    }
  }
  return true;
}

}  // namespace ksscompare
