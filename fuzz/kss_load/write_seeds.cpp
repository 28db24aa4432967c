// Writes small modules that between them use every part of the format the loader reads, as
// seeds for the kss_load fuzzer. Usage: kss_load_seeds FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/itwriter/it_writer.h"

namespace {

using namespace itwriter;

// The folder must already exist, since fopen creates the file but not its directories; a file of
// the same name is overwritten. True means that the whole module reached the file.
bool Save(const std::string& folder, const char* name, const Module& module) {
  std::vector<uint8_t> bytes = WriteModule(module);
  std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, because buffered bytes may only fail to reach the disk when they are flushed here.
  return std::fclose(file) == 0 && written;
}

// One full period spread over length values, each cut towards zero: Sine(64, 100) gives 70 at
// index 8, from 70.71. The amplitude must fit in 16 bits, and a length of 0 gives an empty vector.
std::vector<int16_t> Sine(int length, int amplitude) {
  std::vector<int16_t> values;
  for (int i = 0; i < length; ++i)
    values.push_back(static_cast<int16_t>(amplitude * std::sin(i * 6.2831853 / length)));
  return values;
}

// Envelopes of every kind, new-note actions and a row of commands.
Module Enveloped() {
  Module module = TinyModule();
  Instrument& in = module.instruments[0];
  in.newNoteAction = 1;
  in.duplicateCheckType = 1;
  in.duplicateCheckAction = 2;
  in.fadeOut = 64;
  in.pitchPanSeparation = 8;
  in.randomVolume = 10;
  in.volumeEnvelope = {kEnvelopeOn | kEnvelopeLoop | kEnvelopeSustain, 1, 2, 0, 1,
                       {{64, 0}, {32, 10}, {48, 20}, {0, 40}}};
  // Pan turns on only the loop and pitch only the sustain, so with the volume envelope three
  // different flag combinations are written.
  in.panEnvelope = {kEnvelopeOn | kEnvelopeLoop, 0, 1, 0, 0, {{-32, 0}, {32, 8}}};
  in.pitchEnvelope = {kEnvelopeOn | kEnvelopeSustain, 0, 0, 1, 1, {{0, 0}, {12, 4}, {-12, 9}}};
  // Row 3 of the pattern below plays note 61 on instrument 1, so this remapped key is also used by
  // a note.
  in.keyboard[61] = {73, 1};
  module.patterns[0] =
      Pattern(8)
          .Set(0, 0,
               {.note = 60,
                .instrument = 1,
                .volume = 48,
                .command = Command('J'),
                .parameter = 0x47})
          .Set(1, 1, {.note = 64, .instrument = 1, .command = Command('H'), .parameter = 0x44})
          .Set(2, 0, {.note = 67, .command = Command('G'), .parameter = 0x10})
          .Set(3, 2,
               {.note = 61,
                .instrument = 1,
                .volume = 200,
                .command = Command('S'),
                .parameter = 0x08})
          .Set(5, 0, {.note = kNoteOff, .command = Command('D'), .parameter = 0x0F})
          .Set(7, 1, {.note = kNoteCut, .command = Command('S'), .parameter = 0x07});
  return module;
}

// 16-bit compressed samples in the twice-integrated form, with sustain and ping-pong loops.
Module Sixteen() {
  Module module = TinyModule();
  module.compatibleWith = 0x0215;
  Sample wide;
  wide.sixteenBit = true;
  wide.data = Sine(200, 20000);
  wide.loopFlags = kSampleSustainLoop | kSamplePingPongSustain | kSampleLoop;
  wide.sustainStart = 10;
  wide.sustainEnd = 90;
  // Equal to the number of values from Sine above, so the loop runs to the very end of the data;
  // change both together.
  wide.loopEnd = 200;
  wide.c5Speed = 22050;
  wide.vibratoSpeed = 8;
  wide.vibratoDepth = 4;
  wide.vibratoRate = 16;
  module.samples.push_back(wide);
  // Samples and instruments are numbered from one, and the pattern's instrument 2 is this one as
  // long as TinyModule brings exactly one of each.
  module.instruments.push_back(SimpleInstrument(2));
  module.patterns[0] =
      Pattern(4).Set(0, 0, {.note = 48, .instrument = 2}).Set(2, 0, {.note = kNoteOff});
  return module;
}

// Raw samples, skip entries, an order beyond the file's patterns and a low-rate sample.
Module Raw() {
  Module module = TinyModule();
  // Only patterns 0 and 1 exist after the resize below, so 5 is the order that points past them.
  module.orders = {254, 0, 1, 5, 254, 0, 255};
  module.patterns.resize(2);
  module.patterns[1] = Pattern(2).Set(
      0, 3, {.note = 72, .instrument = 2, .command = Command('T'), .parameter = 0x90});
  Sample raw8;
  raw8.compressed = false;
  // Amplitude 100 keeps the values within a signed byte.
  raw8.data = Sine(64, 100);
  raw8.c5Speed = 2000;
  raw8.loopFlags = kSampleLoop | kSamplePingPongLoop;
  raw8.loopStart = 8;
  raw8.loopEnd = 64;
  module.samples.push_back(raw8);
  Sample raw16;
  raw16.compressed = false;
  raw16.sixteenBit = true;
  raw16.data = Sine(48, 30000);
  module.samples.push_back(raw16);
  module.instruments.push_back(SimpleInstrument(2));
  module.instruments.push_back(SimpleInstrument(3));
  return module;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  // The chain stops at the first failure: later seeds are not written, and earlier ones stay in
  // the folder.
  bool ok = Save(folder, "tiny.it", TinyModule()) && Save(folder, "enveloped.it", Enveloped()) &&
            Save(folder, "sixteen.it", Sixteen()) && Save(folder, "raw.it", Raw());
  if (!ok) std::fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
