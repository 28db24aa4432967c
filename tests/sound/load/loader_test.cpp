// The IT loader on tiny modules from our writer: its refusals and their order, orders and
// pattern slots, the records it fills, envelopes, keyboards, sample data, and damaged images
// that must be refused without a read outside them (each image is loaded from a heap copy of
// exactly its size, so the address checker or valgrind sees any such read).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "sound/it_loader.h"
#include "sound/kss.h"
#include "tests/support/itwriter/it_writer.h"
#include "tools/little-endian/little_endian.h"

namespace {

using itwriter::Module;
using itwriter::ModuleLayout;

// unique_ptr does not call its deleter for a null pointer, so a refused load releases nothing.
struct ModuleRelease {
  void operator()(KSSModule* module) const { ReleaseModule(module); }
};
using LoadedModule = std::unique_ptr<KSSModule, ModuleRelease>;

// The image is gone when the module is inspected: the module must own all it needs.
LoadedModule LoadImage(const std::vector<uint8_t>& image) {
  // The copy is freed on return, after the loader has finished, so a module that still pointed
  // into the image would be caught when a test reads it.
  auto copy = std::make_unique<uint8_t[]>(image.size());
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!image.empty()) std::memcpy(copy.get(), image.data(), image.size());
  return LoadedModule(KSS_LoadIT(copy.get(), static_cast<int32_t>(image.size()), 0));
}

LoadedModule Load(const Module& module) { return LoadImage(itwriter::WriteModule(module)); }

// The three offset tables follow the order list.
struct Tables {
  // Byte positions in the image where each table of 4-byte offsets begins. The damage cases
  // overwrite entries there.
  size_t instruments, samples, patterns;
};
// With 2 orders, 1 instrument and 2 samples, the tables begin 2, 6 and 14 bytes after the start of
// the orders. The module must be the one that was written, as its counts set the positions.
Tables TablesOf(const Module& module, const ModuleLayout& layout) {
  size_t instruments = layout.orders + module.orders.size();
  size_t samples = instruments + 4 * module.instruments.size();
  return {instruments, samples, samples + 4 * module.samples.size()};
}

std::vector<int32_t> EnvelopeValues(const KSSEnvelope& envelope) {
  // lastTick is itself a valid index, so a last tick of 4 gives five values. An envelope without
  // nodes still gives one.
  return std::vector<int32_t>(envelope.values, envelope.values + envelope.lastTick + 1);
}

// Flag bit 2 marks 16-bit data, and length counts samples, not bytes. An empty sample gives an
// empty list without its null data pointer being touched.
std::vector<int32_t> SampleValues(const KSSSample& sample) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < sample.length; ++i) {
    values.push_back((sample.flags & 2) ? static_cast<const int16_t*>(sample.data)[i]
                                        : static_cast<const int8_t*>(sample.data)[i]);
  }
  return values;
}

// Values are passed as 16-bit numbers even for an 8-bit sample; sixteenBit decides how they are
// stored, so 8-bit callers must keep within -128 to 127.
itwriter::Sample MakeSample(std::vector<int16_t> data, bool compressed, bool sixteenBit = false) {
  itwriter::Sample sample;
  sample.data = std::move(data);
  sample.compressed = compressed;
  sample.sixteenBit = sixteenBit;
  return sample;
}

// One instrument on one sample and one empty pattern, playing order 0.
Module SmallModule() {
  // This module passes the loader's checks, so a test can change one thing and put the outcome
  // down to that change.
  Module module;
  module.orders = {0, 255};
  module.patterns.resize(1);
  module.instruments.push_back(itwriter::SimpleInstrument(1));
  module.samples.push_back(MakeSample({1, 2, 3, 4}, true));
  return module;
}

// ---------------------------------------------------------------------------------------------
// Refusals and orders

TEST(LoadIT, RefusesInTheOrderOfItsChecks) {
  // The module starts with all five faults. Each step mends one and leaves the rest, so the code
  // reported next shows which check comes after it.
  Module module = SmallModule();
  module.createdWith = 0x201;
  module.flags = itwriter::kFlagOldEffects;  // and neither instruments nor linear slides
  module.orders = {254, 255};
  const struct {
    std::function<void(Module&)> mend;
    int32_t code;
  } steps[] = {
      {[](Module&) {}, 16},
      {[](Module& m) { m.createdWith = 0x202; }, 17},
      {[](Module& m) { m.flags |= itwriter::kFlagInstruments; }, 18},
      {[](Module& m) { m.flags |= itwriter::kFlagLinearSlides; }, 19},
      {[](Module& m) { m.flags &= ~itwriter::kFlagOldEffects; }, 21},
      {[](Module& m) {
         m.orders = {0, 255};
       },
       0},
  };
  for (const auto& step : steps) {
    step.mend(module);
    // The preset -1 is neither a refusal code nor 0, so the last step also proves that a
    // successful load writes 0.
    KSS_LastError = -1;
    LoadedModule loaded = Load(module);
    EXPECT_EQ(KSS_LastError, step.code);
    EXPECT_EQ(loaded != nullptr, step.code == 0);
  }
}

TEST(LoadIT, NeedsAPatternBeforeTheEndOfTheOrders) {
  // Order 254 is passed over and 255 ends the list, so {255, 0} has nothing to play although a
  // pattern follows. {254, 254, 3} loads even though the module has a single pattern, and {0}
  // loads without an end mark.
  const struct {
    std::vector<uint8_t> orders;
    int32_t code;
  } cases[] = {
      {{254, 255}, 21}, {{}, 21}, {{254, 254}, 21}, {{255, 0}, 21}, {{254, 254, 3}, 0}, {{0}, 0},
  };
  for (const auto& c : cases) {
    Module module = SmallModule();
    module.orders = c.orders;
    LoadedModule loaded = Load(module);
    EXPECT_EQ(KSS_LastError, c.code) << "orders of " << c.orders.size();
    if (loaded) {
      // The orders are kept whole, with the 254 marks still in place.
      EXPECT_EQ(std::vector<uint8_t>(loaded->orders, loaded->orders + loaded->orderCount),
                c.orders);
    }
  }
}

TEST(LoadIT, KeepsPatternsAsStoredAndAddsEmptyOnesForOrdersBeyondThem) {
  Module module = SmallModule();
  // The file holds patterns 0 to 6, and order 20 needs the table to reach 20, hence 21 patterns.
  // The end mark 255 is not taken for a pattern number.
  module.patterns.resize(7);
  module.patterns[0] =
      itwriter::Pattern(2)
          .Set(0, 0, {.note = 60, .instrument = 1})
          .Set(1, 3,
               {.note = itwriter::kNoteOff, .command = itwriter::Command('D'), .parameter = 4});
  module.orders = {0, 20, 3, 255};  // pattern 3 is empty in the file: stored as offset 0
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->patternCount, 21);
  const KSSPattern& first = loaded->patterns[0];
  std::vector<uint8_t> packed = itwriter::PackPattern(module.patterns[0]);
  EXPECT_EQ(first.rows, 2);
  // The lengths must agree before the bytes are compared, since the vector below is built from the
  // loader's pointer and length.
  ASSERT_EQ(first.packedLength, static_cast<int32_t>(packed.size()));
  EXPECT_EQ(std::vector<uint8_t>(first.packedData, first.packedData + first.packedLength), packed);
  // Pattern 3 is stored as empty, 7 is the first one added and 20 the last. All three must look
  // the same: 64 rows of one zero byte, the mark that ends a row in packed IT patterns.
  for (int i : {3, 7, 20}) {
    const KSSPattern& empty = loaded->patterns[i];
    EXPECT_EQ(empty.rows, 64) << "pattern " << i;
    ASSERT_EQ(empty.packedLength, 64) << "pattern " << i;
    EXPECT_EQ(std::vector<uint8_t>(empty.packedData, empty.packedData + 64),
              std::vector<uint8_t>(64, 0));
  }
}

// ---------------------------------------------------------------------------------------------
// Records

TEST(LoadIT, CopiesTheFieldsOfHeaderChannelsSamplesAndInstruments) {
  // Values within the header and within the instrument all differ, so two fields read from each
  // other's places would show up.
  Module module = SmallModule();
  module.globalVolume = 100;
  module.mixVolume = 80;
  module.speed = 3;
  module.tempo = 140;
  // The top bit is part of the stored pan and must survive loading: 128 + 10 comes back as 138.
  module.channelPan[5] = 128 + 10;
  module.channelVolume[5] = 33;
  itwriter::Sample& s = module.samples[0];
  // Ten samples make room for the loop 2 to 9 and the sustain loop 3 to 4. The four samples of the
  // small module would have the loop end cut.
  s = MakeSample({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false);
  s.globalVolume = 40;
  s.loopFlags = itwriter::kSampleLoop | itwriter::kSamplePingPongLoop;
  s.defaultVolume = 50;
  s.defaultPan = 128 | 20;
  s.loopStart = 2;
  s.loopEnd = 9;
  s.c5Speed = 22050;
  s.sustainStart = 3;
  s.sustainEnd = 4;
  s.vibratoSpeed = 11;
  s.vibratoDepth = 12;
  s.vibratoRate = 13;
  s.vibratoType = 2;
  itwriter::Instrument& in = module.instruments[0];
  in.newNoteAction = 3;
  in.duplicateCheckType = 2;
  in.duplicateCheckAction = 1;
  // 300 does not fit in one byte, so reading only the low byte would give 44.
  in.fadeOut = 300;
  // A negative value shows that the byte is read as signed; unsigned it would be 236.
  in.pitchPanSeparation = -20;
  in.pitchPanCentre = 48;
  in.globalVolume = 99;
  in.defaultPan = 17;
  in.randomVolume = 25;
  in.randomPan = 26;

  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->initialGlobalVolume, 100);
  EXPECT_EQ(loaded->mixVolume, 80);
  EXPECT_EQ(loaded->initialSpeed, 3);
  EXPECT_EQ(loaded->initialTempo, 140);
  EXPECT_EQ(loaded->voicesInUse, 1);
  EXPECT_EQ(loaded->channels[5].initialPan, 138);
  EXPECT_EQ(loaded->channels[5].initialVolume, 33);
  // Channel 6 was not changed, so this shows that the values of channel 5 did not land one place
  // further on.
  EXPECT_EQ(loaded->channels[6].initialPan, 32);

  ASSERT_EQ(loaded->sampleCount, 1);
  const KSSSample& sample = loaded->samples[0];
  EXPECT_EQ(sample.globalVolume, 40);
  // 0x51 is 0x01 for a sample with data, 0x10 for the loop and 0x40 for its ping-pong form. The
  // bits for 16-bit and compressed data are clear.
  EXPECT_EQ(sample.flags, 0x51);
  EXPECT_EQ(sample.defaultVolume, 50);
  // 128 | 20 is 148: the bit that switches the default pan on is kept together with the value.
  EXPECT_EQ(sample.defaultPan, 148);
  EXPECT_EQ(sample.length, 10);
  EXPECT_EQ(sample.loopStart, 2);
  EXPECT_EQ(sample.loopEnd, 9);
  EXPECT_EQ(sample.c5Speed, 22050);
  EXPECT_EQ(sample.sustainStart, 3);
  EXPECT_EQ(sample.sustainEnd, 4);
  EXPECT_EQ(sample.vibratoSpeed, 11);
  EXPECT_EQ(sample.vibratoDepth, 12);
  EXPECT_EQ(sample.vibratoRate, 13);
  EXPECT_EQ(sample.vibratoType, 2);
  EXPECT_EQ(sample.fileC5Speed, -1);

  ASSERT_EQ(loaded->instrumentCount, 1);
  const KSSInstrument& instrument = loaded->instruments[0];
  EXPECT_EQ(instrument.newNoteAction, 3);
  EXPECT_EQ(instrument.duplicateCheckType, 2);
  EXPECT_EQ(instrument.duplicateCheckAction, 1);
  EXPECT_EQ(instrument.fadeOut, 300);
  EXPECT_EQ(instrument.pitchPanSeparation, -20);
  EXPECT_EQ(instrument.pitchPanCentre, 48);
  EXPECT_EQ(instrument.globalVolume, 99);
  EXPECT_EQ(instrument.defaultPan, 17);
  EXPECT_EQ(instrument.randomVolume, 25);
  EXPECT_EQ(instrument.randomPan, 26);
}

TEST(LoadIT, ExpandsEnvelopesTickByTick) {
  Module module = SmallModule();
  itwriter::Instrument& in = module.instruments[0];
  // Each node is a value and then its tick, so this one rises from 0 to 64 over four ticks, 16 a
  // tick.
  in.volumeEnvelope.nodes = {{0, 0}, {64, 4}};
  in.panEnvelope.flags =
      itwriter::kEnvelopeOn | itwriter::kEnvelopeLoop | itwriter::kEnvelopeSustain;
  in.panEnvelope.nodes = {{-32, 0}, {0, 3}, {32, 5}};
  // Loop and sustain points name nodes in the file but ticks once loaded. Nodes 1 and 2 lie at
  // ticks 3 and 5, and nodes 0 and 1 at ticks 0 and 3.
  in.panEnvelope.loopStart = 1;
  in.panEnvelope.loopEnd = 2;
  in.panEnvelope.sustainStart = 0;
  in.panEnvelope.sustainEnd = 1;
  in.pitchEnvelope.flags = itwriter::kEnvelopeOn;  // switched on, but never given nodes
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  const KSSInstrument& instrument = loaded->instruments[0];

  EXPECT_EQ(instrument.volumeEnvelope.lastTick, 4);
  EXPECT_EQ(EnvelopeValues(instrument.volumeEnvelope), (std::vector<int32_t>{0, 16, 32, 48, 64}));

  const KSSEnvelope& pan = instrument.panEnvelope;
  // 7 is the sum of the on, loop and sustain bits, 1, 2 and 4.
  EXPECT_EQ(pan.flags, 7);
  // Tick 1 is (-32 * 2 + 0 * 1) / 3 = -64 / 3, truncated to -21. Rounding down would give -22, and
  // so would adding a truncated step of 10 to -32.
  EXPECT_EQ(EnvelopeValues(pan), (std::vector<int32_t>{-32, -21, -10, 0, 16, 32}))
      << "signed values, division truncating toward zero";
  EXPECT_EQ(pan.loopStartTick, 3);
  EXPECT_EQ(pan.loopEndTick, 5);
  EXPECT_EQ(pan.sustainStartTick, 0);
  EXPECT_EQ(pan.sustainEndTick, 3);

  EXPECT_EQ(instrument.pitchEnvelope.flags, 1);
  // An envelope without nodes becomes a single value 0 at tick 0, so a reader still finds
  // something at its first tick.
  EXPECT_EQ(EnvelopeValues(instrument.pitchEnvelope), (std::vector<int32_t>{0}));
}

TEST(LoadIT, KeepsDamagedEnvelopesThatAreSwitchedOffWithinTheirNodes) {
  Module module = SmallModule();
  itwriter::Instrument& in = module.instruments[0];
  // 25 nodes are as many as the format has room for. Each has its own index as value and tick, so
  // the last is node 24 at tick 24.
  for (int i = 0; i < 25; ++i) {
    in.volumeEnvelope.nodes.push_back({static_cast<int8_t>(i), static_cast<uint16_t>(i)});
  }
  in.panEnvelope.flags = itwriter::kEnvelopeOn;
  in.panEnvelope.nodes = {{-8, 0xFFFB}, {8, 2}};  // tick -5 counts as tick 0
  ModuleLayout layout;
  std::vector<uint8_t> image = itwriter::WriteModule(module, &layout);
  // The volume envelope begins 0x130 bytes into the instrument header, with its flags first, then
  // the node count, the loop start and the loop end.
  size_t volume = layout.instrumentHeaders[0] + 0x130;
  image[volume + 1] = 40;  // node count
  image[volume + 3] = 30;  // loop end node
  LoadedModule loaded = LoadImage(image);
  ASSERT_TRUE(loaded);
  // The count 40 is held to 25 and the loop end 30 to the last node, so both come out as tick 24.
  // A count above 25 in an envelope that is switched on is refused instead.
  EXPECT_EQ(loaded->instruments[0].volumeEnvelope.lastTick, 24);
  EXPECT_EQ(loaded->instruments[0].volumeEnvelope.loopEndTick, 24);
  // The first node moves from tick -5 to 0, so the value goes from -8 to 8 over two ticks, with 0
  // between them.
  EXPECT_EQ(EnvelopeValues(loaded->instruments[0].panEnvelope), (std::vector<int32_t>{-8, 0, 8}));
}

TEST(LoadIT, BuildsKeyboardsFromTheSemitoneTable) {
  Module module = SmallModule();
  module.samples.push_back(MakeSample({1, 2}, true));
  module.samples[1].c5Speed = 22050;
  // Entries hold a note and a sample number that counts from 1, with 0 for none. With two samples
  // loaded, 2 means samples[1] and 3 points at nothing.
  auto& keyboard = module.instruments[0].keyboard;
  keyboard[10] = {72, 2};  // a transposing entry plays its own note
  keyboard[20] = {60, 0};  // no sample
  keyboard[30] = {60, 3};  // a sample the file does not have
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  const KSSKeyboardEntry* entries = loaded->instruments[0].keyboard;
  const struct {
    int note;
    int32_t frequency;
  } cases[] = {{60, 8363}, {72, 16726}, {48, 4181}, {61, 8860}, {0, 261}, {119, 252595}};
  for (const auto& c : cases) {
    EXPECT_EQ(entries[c.note].frequency, c.frequency) << "note " << c.note;
    EXPECT_EQ(entries[c.note].sample, &loaded->samples[0]);
  }
  EXPECT_EQ(entries[10].sample, &loaded->samples[1]);
  // Entry 10 takes its pitch from note 72, an octave above 60, and its speed from the second
  // sample: 22050 * 2 = 44100.
  EXPECT_EQ(entries[10].frequency, 44100);
  // A missing sample is not an error in the module: the entry stays silent, with a null sample and
  // frequency 0.
  for (int empty : {20, 30}) {
    EXPECT_EQ(entries[empty].sample, nullptr) << "entry " << empty;
    EXPECT_EQ(entries[empty].frequency, 0) << "entry " << empty;
  }
}

// ---------------------------------------------------------------------------------------------
// Sample data

TEST(LoadIT, ReadsSampleDataRawOrCompressedByEachSamplesFlag) {
  // The extremes of 8 bits are included, so a lost sign or a wrong delta wrap would change the
  // result.
  const std::vector<int16_t> bytes = {5, -5, 127, -128};
  const std::vector<int16_t> words = {0x1234, -32767, 0, 32767};
  const struct {
    int16_t compatibleWith;
    bool compressed, sixteenBit;
  } cases[] = {
      {0x214, false, false}, {0x214, true, false}, {0x214, false, true},
      {0x214, true, true},   {0x200, true, false},  // flagged compressed under an older version:
                                                    // still decoded
  };
  for (const auto& c : cases) {
    Module module = SmallModule();
    module.compatibleWith = c.compatibleWith;
    // The empty first sample must load with length 0 and no data, and must not disturb the one
    // after it.
    module.samples = {itwriter::Sample{},
                      MakeSample(c.sixteenBit ? words : bytes, c.compressed, c.sixteenBit)};
    LoadedModule loaded = Load(module);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->samples[0].length, 0);
    EXPECT_EQ(loaded->samples[0].data, nullptr);
    std::vector<int16_t> expected = c.sixteenBit ? words : bytes;
    EXPECT_EQ(SampleValues(loaded->samples[1]),
              std::vector<int32_t>(expected.begin(), expected.end()))
        << std::hex << c.compatibleWith << " compressed " << c.compressed << " 16-bit "
        << c.sixteenBit;
  }
}

TEST(LoadIT, DecodesTheTwiceDeltaFormOnlyForVersion215) {
  std::vector<int16_t> wave;
  // The values run from -100 to 99, so the same wave fits 8-bit and 16-bit samples.
  for (int i = 0; i < 300; ++i) wave.push_back(static_cast<int16_t>((i * 37) % 200 - 100));
  // 0x216 follows 0x215 on purpose: a test for "0x215 or later" would decode it in the wrong form
  // and give a different wave.
  for (int16_t version : {0x214, 0x215, 0x216}) {
    for (bool sixteenBit : {false, true}) {
      Module module = SmallModule();
      module.compatibleWith = version;  // the writer uses the 2.15 form for 0x215 alone
      module.samples = {MakeSample(wave, true, sixteenBit)};
      LoadedModule loaded = Load(module);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(SampleValues(loaded->samples[0]), std::vector<int32_t>(wave.begin(), wave.end()))
          << std::hex << version << " 16-bit " << sixteenBit;
    }
  }
}

TEST(LoadIT, RestartsTheDecoderAtEveryBlockAndEndsWithWhatRemains) {
  // Two identical 0x8000-sample halves make two identical blocks, which only decode right when
  // the accumulator restarts; the 16-bit sample's last block holds 3 samples.
  std::vector<int16_t> ramp8;
  // The first half ends at 0x7FFF * 7, which is -7 as an 8-bit value. Carried into the second
  // block, that would leave every later sample 7 too low.
  for (int i = 0; i < 0x10000; ++i) ramp8.push_back(static_cast<int8_t>((i % 0x8000) * 7));
  std::vector<int16_t> ramp16;
  // A full 16-bit block holds 0x4000 samples, so 3 are left over. The ramp also passes the top of
  // the range: sample 12554 would be 32770 and wraps to -32766.
  for (int i = 0; i < 0x4000 + 3; ++i) ramp16.push_back(static_cast<int16_t>(i * 5 - 30000));
  Module module = SmallModule();
  module.samples = {MakeSample(ramp8, true), MakeSample(ramp16, true, true)};
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(SampleValues(loaded->samples[0]), std::vector<int32_t>(ramp8.begin(), ramp8.end()));
  EXPECT_EQ(SampleValues(loaded->samples[1]), std::vector<int32_t>(ramp16.begin(), ramp16.end()));
}

TEST(LoadIT, SwitchesOffLoopsThatDoNotFitTheSample) {
  // The points are unsigned, as stored in the file. Loaded they are signed, so 0xFFFFFFFF becomes
  // -1 and lies before the sample.
  const struct {
    uint8_t flags;  // loop flags; the sustain loop gets the same rule and points
    uint32_t start, end;
    uint8_t loadedFlags;
    int32_t loadedEnd;
  } cases[] = {
      {0x10, 2, 8, 0x10, 8},                                     // fits
      {0x50, 2, 99, 0x50, 10},                                   // end cut to the length
      {0x10, 10, 12, 0x00, 10},                                  // nothing left once cut
      {0x10, 5, 5, 0x00, 5},    {0x50, 0xFFFFFFFF, 4, 0x00, 4},  // starts before the sample
      {0x00, 50, 99, 0x00, 99},                                  // not looped: left as it is
  };
  for (const auto& c : cases) {
    Module module = SmallModule();
    itwriter::Sample sample = MakeSample(std::vector<int16_t>(10, 1), false);
    // The sustain flags sit one bit above the loop flags, so the shift gives the sustain loop the
    // same setting: 0x50 becomes 0xF0.
    sample.loopFlags = static_cast<uint8_t>(c.flags | c.flags << 1);
    sample.loopStart = sample.sustainStart = c.start;
    sample.loopEnd = sample.sustainEnd = c.end;
    module.samples = {sample};
    LoadedModule loaded = Load(module);
    ASSERT_TRUE(loaded);
    const KSSSample& got = loaded->samples[0];
    // The mask leaves out the low bits, which describe the data and not the loops.
    EXPECT_EQ(got.flags & 0xF0, c.loadedFlags | c.loadedFlags << 1) << c.start << ".." << c.end;
    EXPECT_EQ(got.loopEnd, c.loadedEnd) << c.start << ".." << c.end;
    EXPECT_EQ(got.sustainEnd, c.loadedEnd) << c.start << ".." << c.end;
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged images

TEST(LoadIT, RefusesDamagedImagesWithoutReadingOutsideThem) {
  Module base = SmallModule();
  // Sample 0 is compressed and sample 1 raw, so both ways of reading can be damaged. 100 samples
  // need at least 100 bits, so a block cut to 12 bytes, 96 bits, cannot hold them.
  base.samples = {MakeSample(std::vector<int16_t>(100, 9), true), MakeSample({1, 2, 3, 4}, false)};
  base.patterns = {itwriter::Pattern(2).Set(0, 0, {.note = 60}),
                   itwriter::Pattern(2).Set(1, 1, {.note = 62})};
  using Image = std::vector<uint8_t>;
  // A shape changes the module before it is written, for faults the writer can express; damage
  // overwrites bytes of the finished image. Either may be null.
  const struct {
    const char* what;
    std::function<void(Module&)> shape;
    std::function<void(Image&, const ModuleLayout&, const Tables&)> damage;
  } cases[] = {
      {"image shorter than the song header", nullptr,
       [](Image& b, auto&, auto&) { b.resize(0xBF); }},
      {"order list past the end", nullptr,
       [](Image& b, auto&, auto&) { Put16(b, 0x20, static_cast<uint32_t>(b.size())); }},
      {"offset tables past the end", nullptr,
       [](Image& b, auto&, auto&) { Put16(b, 0x26, 30000); }},
      {"negative instrument count", nullptr,
       [](Image& b, auto&, auto&) { Put16(b, 0x22, 0xFFFF); }},
      {"instrument header past the end", nullptr,
       [](Image& b, auto&, const Tables& t) {
         // The header starts inside the image but only 0x100 bytes are left, and its volume
         // envelope alone begins at 0x130. Checking just the start of the header would miss this.
         Put32(b, t.instruments, static_cast<uint32_t>(b.size() - 0x100));
       }},
      {"sample header past the end", nullptr,
       [](Image& b, auto&, const Tables& t) {
         // The + 4 selects the second sample's entry, and only 16 bytes are left for its header.
         Put32(b, t.samples + 4, static_cast<uint32_t>(b.size() - 0x10));
       }},
      {"sample offset beyond 2 GB", nullptr,
       [](Image& b, auto&, const Tables& t) { Put32(b, t.samples, 0xFFFFFFF0); }},
      {"negative sample length", nullptr,
       [](Image& b, const ModuleLayout& l, auto&) {
         // Offset 0x30 of a sample header holds the length. 0x80000000 is negative as a 32-bit
         // signed number and would pass a test for the upper bound alone.
         Put32(b, l.sampleHeaders[1] + 0x30, 0x80000000);
       }},
      {"raw data past the end", nullptr,
       [](Image& b, const ModuleLayout& l, auto&) {
         // Offset 0x48 holds the position of the data. Two bytes are left for a sample of four.
         Put32(b, l.sampleHeaders[1] + 0x48, static_cast<uint32_t>(b.size() - 2));
       }},
      {"raw length past the end", nullptr,
       [](Image& b, const ModuleLayout& l, auto&) {
         // Adding the data position to this length in 32-bit signed arithmetic would overflow, so
         // the bound has to be checked without such a sum.
         Put32(b, l.sampleHeaders[1] + 0x30, 0x7FFFFFFF);
       }},
      {"compressed block past the end", nullptr,
       [](Image& b, const ModuleLayout& l, auto&) { Put16(b, l.sampleData[0], 0xFFFF); }},
      {"compressed block with fewer bits than samples", nullptr,
       [](Image& b, const ModuleLayout& l, auto&) { Put16(b, l.sampleData[0], 12); }},
      {"compressed length claiming blocks the image lacks", nullptr,
       [](Image& b, const ModuleLayout& l, auto&) {
         // This many 8-bit samples would take 65536 blocks of 0x8000, while the image has one
         // block for this sample.
         Put32(b, l.sampleHeaders[0] + 0x30, 0x7FFFFFFF);
       }},
      {"envelope switched on with 26 nodes",
       [](Module& m) {
         // The two nodes are valid when written; the fault comes only from the count of 26 patched
         // in below, one above the 25 the format has room for.
         m.instruments[0].volumeEnvelope = {itwriter::kEnvelopeOn, 0, 0, 0, 0, {{0, 0}, {64, 10}}};
       },
       [](Image& b, const ModuleLayout& l, auto&) { b[l.instrumentHeaders[0] + 0x130 + 1] = 26; }},
      {"envelope switched on with its loop past its nodes",
       [](Module& m) {
         // The loop ends at node 2, but two nodes are numbered 0 and 1, so the first index past
         // the end must already be refused.
         m.instruments[0].pitchEnvelope = {
             itwriter::kEnvelopeOn | itwriter::kEnvelopeLoop, 0, 2, 0, 0, {{0, 0}, {64, 10}}};
       },
       nullptr},
      {"envelope switched on with its sustain past its nodes",
       [](Module& m) {
         // Here the last of the four points, the sustain end, names node 5 of two.
         m.instruments[0].panEnvelope = {
             itwriter::kEnvelopeOn | itwriter::kEnvelopeSustain, 0, 0, 0, 5, {{0, 0}, {64, 10}}};
       },
       nullptr},
      {"pattern header past the end", nullptr,
       [](Image& b, auto&, const Tables& t) {
         // A pattern header takes 8 bytes, and 4 are left for the second pattern's.
         Put32(b, t.patterns + 4, static_cast<uint32_t>(b.size() - 4));
       }},
      {"pattern data past the end", nullptr,
       [](Image& b, const ModuleLayout& l, auto&) { Put16(b, l.patternHeaders[1], 0xFFFF); }},
  };
  for (const auto& c : cases) {
    // Each case works on its own copy, so a shape does not carry over to the next.
    Module module = base;
    if (c.shape) c.shape(module);
    ModuleLayout layout;
    Image image = itwriter::WriteModule(module, &layout);
    // The tables are worked out from the shaped module, the one the image was written from.
    if (c.damage) c.damage(image, layout, TablesOf(module, layout));
    // Starting from no error proves that the refusal itself sets the code, not the case before it.
    KSS_LastError = KSS_ERROR_NONE;
    LoadedModule loaded = LoadImage(image);
    EXPECT_EQ(loaded, nullptr) << c.what;
    EXPECT_EQ(KSS_LastError, KSS_ERROR_MALFORMED_MODULE) << c.what;
  }
  KSS_LastError = -1;
  // Without this check, a fault in the base module could make every case above pass for the wrong
  // reason.
  EXPECT_TRUE(Load(base)) << "the undamaged image loads";
  EXPECT_EQ(KSS_LastError, KSS_ERROR_NONE);
}

}  // namespace
