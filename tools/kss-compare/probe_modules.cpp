// Modules from the IT writer that each lean on one group of commands, for the comparison with
// the reference player, and the show's music composed from its song text.
#include <fstream>
#include <iterator>

#include "tools/itcompose/song_text.h"
#include "tools/kss-compare/compare.h"

namespace ksscompare {
namespace {

using itwriter::Command;
using itwriter::Entry;

// Builds small modules whose cells are placed by hand, each starting from the two instruments and
// the hard left and right panning that Base sets up. Rows are filled by chained Set calls taking
// row, channel and entry; N makes entries with a note and E makes entries that only act on what is
// already playing. ProbeModules collects the results under the names that get printed, and
// ShowMusic composes the show's song separately.
Entry N(int16_t note, uint8_t command = 0, uint8_t parameter = 0, int16_t volume = -1,
        int16_t instrument = 1) {
  return {.note = note, .instrument = instrument, .volume = volume, .command = command,
          .parameter = parameter};
}
Entry E(char letter, uint8_t parameter, int16_t volume = -1) {
  return {.volume = volume, .command = Command(letter), .parameter = parameter};
}

// Two instruments: 1 a looped square, 2 a looped saw with a volume envelope and a fade-out.
// Channel 0 (and 2) sound on the left, channel 1 (and 3) on the right, one voice per side at a
// time, so that the envelopes of the two sides follow single voices.
itwriter::Module Base(uint16_t rows) {
  itwriter::Module module = itwriter::TinyModule();
  for (int channel = 0; channel < 64; ++channel) module.channelPan[channel] = channel % 2 ? 64 : 0;
  module.patterns[0] = itwriter::Pattern(rows);
  itwriter::Sample saw;
  saw.name = "saw";
  saw.loopFlags = itwriter::kSampleLoop;
  // Short, so that even low notes repeat several times within a 10 ms window.
  saw.loopEnd = 16;
  // One period rises from -128 to 112 in steps of 16.
  for (int i = 0; i < 16; ++i) saw.data.push_back(static_cast<int16_t>(i * 16 - 128));
  module.samples.push_back(saw);
  // Sample numbers count from one, so this 2 relies on the tiny module bringing exactly one sample
  // before the saw.
  itwriter::Instrument lead = itwriter::SimpleInstrument(2, "saw");
  lead.fadeOut = 32;
  lead.volumeEnvelope.flags = itwriter::kEnvelopeOn | itwriter::kEnvelopeSustain;
  // Nodes are level, then tick: up to 64 at tick 4, down to 40 at tick 12, then held at node 3
  // (tick 16) until the note is released and falls to 0 over 24 ticks.
  lead.volumeEnvelope.nodes = {{0, 0}, {64, 4}, {40, 12}, {40, 16}, {0, 40}};
  lead.volumeEnvelope.sustainStart = lead.volumeEnvelope.sustainEnd = 3;
  module.instruments.push_back(lead);
  return module;
}

itwriter::Module VolumeCommands() {
  itwriter::Module m = Base(32);
  itwriter::Pattern& p = m.patterns[0];
  p.Set(0, 0, N(60, Command('D'), 0x04, 64)).Set(4, 0, E('D', 0x40)).Set(8, 0, E('D', 0xF4));
  // Volume column values above 64 are IT effects: 97 is 95 + 2, a slide down by 2, and 88 is 85 +
  // 3, a slide up by 3.
  p.Set(10, 0, E('D', 0x3F)).Set(12, 0, N(62, 0, 0, 97)).Set(16, 0, N(64, 0, 0, 88, 1));
  p.Set(0, 1, N(48, Command('M'), 0x30)).Set(8, 1, E('N', 0x02)).Set(16, 1, E('N', 0x20));
  p.Set(20, 0, E('V', 0x60)).Set(24, 0, E('W', 0x02)).Set(28, 0, N(67, Command('I'), 0x21));
  // The cut on row 19 silences channel 1 before channel 3 enters on row 20, so the right side
  // still carries a single voice.
  p.Set(19, 1, N(itwriter::kNoteCut, 0, 0, -1, 0));
  p.Set(20, 3, N(55, Command('R'), 0x46)).Set(26, 3, E('K', 0x02));
  return m;
}

itwriter::Module PitchCommands() {
  itwriter::Module m = Base(32);
  itwriter::Pattern& p = m.patterns[0];
  p.Set(0, 0, N(60, Command('E'), 0x08)).Set(4, 0, E('F', 0x10)).Set(8, 0, E('E', 0xF8));
  // The zero parameter on row 12 reuses the speed 0x10 given on row 10.
  p.Set(10, 0, N(60, Command('G'), 0x10)).Set(12, 0, N(67, Command('G'), 0x00));
  p.Set(16, 0, N(64, Command('H'), 0x46)).Set(20, 0, E('U', 0x88))
      .Set(24, 0, N(60, Command('J'), 0x37));
  // Volume 196 is 193 + 3, a slide towards the note, so 55 is approached from 48 and not struck
  // afresh.
  p.Set(0, 1, N(48, 0, 0, -1, 2)).Set(8, 1, N(55, 0, 0, 196, 2)).Set(12, 1, E('H', 0x00, 206));
  p.Set(16, 1, E('L', 0x02));
  p.Set(20, 1, N(43, 0, 0, 115, 2)).Set(24, 1, E('G', 0x00, 200))
      .Set(28, 1, N(50, Command('F'), 0xE8, -1, 2));
  return m;
}

itwriter::Module TimingCommands() {
  itwriter::Module m = Base(24);
  m.orders = {0, 1, 254, 2, 255};
  // All patterns are added before the references below are taken, since growing the vector later
  // could leave them dangling.
  m.patterns.resize(3, itwriter::Pattern(24));
  itwriter::Pattern& a = m.patterns[0];
  a.Set(0, 0, N(60, Command('A'), 4)).Set(2, 0, N(64, Command('T'), 0x90)).Set(4, 0, E('T', 0x14));
  a.Set(6, 0, N(67, Command('S'), 0xE1)).Set(8, 0, N(72, Command('S'), 0x63))
      .Set(10, 0, E('T', 0x03));
  // At speed 4 a row has ticks 0 to 3, so a cut or a delay of 2 ticks falls inside its row.
  a.Set(12, 0, N(60, Command('Q'), 0x03)).Set(14, 0, N(62, Command('S'), 0xC2));
  // The break enters the next pattern at row 2, exactly where its first note and loop start stand.
  a.Set(16, 0, N(64, Command('S'), 0xD2)).Set(20, 0, E('C', 0x02));
  itwriter::Pattern& b = m.patterns[1];
  b.Set(2, 0, N(60, Command('S'), 0xB0)).Set(4, 1, N(67)).Set(6, 0, E('S', 0xB2));
  // B counts positions in the order list, not patterns: position 3 holds pattern 2, beyond the 254
  // skip marker.
  b.Set(8, 0, N(55, Command('A'), 3)).Set(12, 0, E('B', 3));
  itwriter::Pattern& c = m.patterns[2];
  c.Set(0, 0, N(72, Command('T'), 0x60)).Set(4, 0, N(60, Command('Q'), 0x82))
      .Set(8, 1, E('C', 0x40));
  return m;
}

itwriter::Module PanCommands() {
  itwriter::Module m = Base(32);
  itwriter::Pattern& p = m.patterns[0];
  p.Set(0, 0, N(60, Command('X'), 0x00)).Set(4, 0, E('P', 0x04)).Set(8, 0, E('P', 0x40));
  // Column values 128 to 192 set panning 0 to 64, so 140 means 12. Voices cross sides in this
  // probe, unlike in the others' layout.
  p.Set(12, 0, E('S', 0x8C)).Set(16, 0, N(62, 0, 0, 140)).Set(20, 0, N(64, Command('Y'), 0x48));
  p.Set(24, 0, E('X', 0xFF)).Set(28, 0, E('P', 0xF2));
  p.Set(0, 1, N(48, 0, 0, 192, 2)).Set(16, 1, N(52, 0, 0, 128, 2));
  return m;
}

itwriter::Module NotesAndEnvelopes() {
  itwriter::Module m = Base(32);
  m.instruments[1].newNoteAction = 3;  // fade
  m.instruments[0].newNoteAction = 1;  // continue
  // Type 1 compares notes: the 48 on row 6 meets the one from row 0 and triggers the duplicate
  // action, while the 55 on row 12 lets the old note continue.
  m.instruments[0].duplicateCheckType = 1;
  m.instruments[0].duplicateCheckAction = 2;
  itwriter::Pattern& p = m.patterns[0];
  p.Set(0, 0, N(60, 0, 0, -1, 2)).Set(4, 0, N(64, 0, 0, -1, 2))
      .Set(8, 0, N(itwriter::kNoteOff, 0, 0, -1, 0));
  p.Set(12, 0, N(67, 0, 0, -1, 2)).Set(16, 0, N(itwriter::kNoteCut, 0, 0, -1, 0));
  p.Set(18, 0, N(60, 0, 0, 32, 2)).Set(20, 0, {.instrument = 2}).Set(24, 0, N(62, 0, 0, -1, 0));
  p.Set(0, 1, N(48, 0, 0, 40)).Set(6, 1, N(48, 0, 0, 40)).Set(12, 1, N(55, 0, 0, 40));
  p.Set(16, 1, N(55, Command('S'), 0x72)).Set(20, 1, N(itwriter::kNoteOff, 0, 0, -1, 0));
  return m;
}

}  // namespace

std::vector<ProbeModule> ProbeModules() {
  return {{"volume", VolumeCommands()},
          {"pitch", PitchCommands()},
          {"timing", TimingCommands()},
          {"pan", PanCommands()},
          {"notes", NotesAndEnvelopes()}};
}

// False covers both a song file that cannot be opened and a text that fails to compose. The path
// is fixed at build time, so the source tree must still be there at run time.
bool ShowMusic(itwriter::Module* module) {
  std::ifstream in(EMBERBOX_SOURCE_DIR "/tools/itcompose/dtchip02.song", std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  itcompose::ComposeError error;
  return itcompose::ComposeSong(text, *module, error);
}

}  // namespace ksscompare
