// The IT loader on tiny hand-laid modules: its refusals and their order, orders and pattern
// slots, the records it fills, envelopes, keyboards, sample data, and damaged images that must
// be refused without a read outside them (each image is loaded from a heap copy of exactly its
// size, so the address checker or valgrind sees any such read).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "it_builder.h"
#include "sound/it_loader.h"
#include "sound/kss.h"

namespace {

// Loads images laid out by BuildModule through KSS_LoadIT and compares the resulting module's
// records, or the code left in KSS_LastError, with expected values. A test edits a TestModule, and
// in the damage test the built bytes too, then calls Load, whose result frees the module through
// ReleaseModule when it goes out of scope. KSS_LastError is shared by all loads, so several tests
// preset it to a value the load has to replace. Small helpers turn envelopes and sample data into
// integer vectors for comparison and make simple raw or compressed samples.
struct ModuleRelease {
  void operator()(KSSModule* module) const { ReleaseModule(module); }
};
using LoadedModule = std::unique_ptr<KSSModule, ModuleRelease>;

// The image is gone when the module is inspected: the module must own all it needs.
LoadedModule Load(const BuiltModule& built, int32_t resample = 0) {
  auto image = built.ExactCopy();
  return LoadedModule(KSS_LoadIT(image.get(), built.Size(), resample));
}

LoadedModule Load(const TestModule& module) { return Load(BuildModule(module)); }

// lastTick is itself a valid index, hence the + 1: a lastTick of 4 gives five values, and 0 gives
// one.
std::vector<int32_t> EnvelopeValues(const KSSEnvelope& envelope) {
  return std::vector<int32_t>(envelope.values, envelope.values + envelope.lastTick + 1);
}

// Length counts samples, and flag 2 marks 16-bit data, which gives two entries per sample in
// memory order. Bytes are read as signed, so 0xFF appears as -1.
std::vector<int32_t> SampleBytes(const KSSSample& sample) {
  const int8_t* bytes = static_cast<const int8_t*>(sample.data);
  int32_t count = sample.length * ((sample.flags & 2) ? 2 : 1);
  return std::vector<int32_t>(bytes, bytes + count);
}

// The default flags stay, meaning 8-bit and uncompressed; -5 is stored as the byte 251.
TestSample RawSample8(const std::vector<int8_t>& values) {
  TestSample sample;
  sample.length = static_cast<int32_t>(values.size());
  sample.stored.assign(values.begin(), values.end());
  return sample;
}

// Puts all values in a single block, so it suits at most the 0x8000 samples that one 8-bit block
// covers.
TestSample CompressedSample8(const std::vector<int8_t>& values) {
  TestSample sample;
  sample.flags = 1 | 8;
  sample.length = static_cast<int32_t>(values.size());
  sample.stored = CompressedBlock8(values);
  return sample;
}

// Starts with five faults at once and mends one per step without undoing earlier mends, so each
// code shows which check comes next. The flags go from 0x10 through 0x14 and 0x1C to 0x0C; the
// code 17 goes away with bit 0x04, 18 with bit 0x08, and 19 once 0x10 is cleared.
TEST(LoadIT, RefusesInTheOrderOfItsChecksBeforeAllocatingAnything) {
  TestModule module;
  // One below 0x202, the value that passes this check in the second step.
  module.createdWith = 0x201;
  module.flags = 0x10;  // old effects, no instruments, no linear slides
  module.orders = {254, 255};
  const struct {
    std::function<void(TestModule&)> mend;
    int32_t code;
  } steps[] = {
      {[](TestModule&) {}, 16},
      {[](TestModule& m) { m.createdWith = 0x202; }, 17},
      {[](TestModule& m) { m.flags |= 0x04; }, 18},
      {[](TestModule& m) { m.flags |= 0x08; }, 19},
      {[](TestModule& m) { m.flags &= ~0x10; }, 21},
      {[](TestModule& m) { m.orders = {0, 255}; }, 0},
  };
  for (const auto& step : steps) {
    step.mend(module);
    // None of the expected codes is -1, so even a successful load has to write its 0.
    KSS_LastError = -1;
    LoadedModule loaded = Load(module);
    EXPECT_EQ(KSS_LastError, step.code);
    EXPECT_EQ(loaded != nullptr, step.code == 0);
  }
}

// An entry of 254 is passed over and 255 ends the search, so {255, 0} is refused although a
// pattern follows. {254, 254, 3} loads even though just one pattern is stored, and {0} shows that
// the closing 255 is not required.
TEST(LoadIT, NeedsAPatternBeforeTheEndOfTheOrders) {
  const struct {
    std::vector<uint8_t> orders;
    int32_t code;
  } cases[] = {
      {{254, 255}, 21}, {{}, 21}, {{254, 254}, 21}, {{255, 0}, 21},
      {{254, 254, 3}, 0}, {{0}, 0},
  };
  for (const auto& c : cases) {
    TestModule module;
    module.orders = c.orders;
    LoadedModule loaded = Load(module);
    EXPECT_EQ(KSS_LastError, c.code) << "orders of " << c.orders.size();
    if (loaded) {
      // The list is kept whole, with its 254 and 255 entries, rather than cut down to the playable
      // orders.
      EXPECT_EQ(loaded->orderCount, static_cast<int32_t>(c.orders.size()));
      EXPECT_EQ(std::vector<uint8_t>(loaded->orders, loaded->orders + loaded->orderCount), c.orders);
    }
  }
}

TEST(LoadIT, KeepsPatternsAsStoredAndAddsEmptyOnesForOrdersBeyondThem) {
  TestModule module;
  // With 7 patterns stored, order 20 raises the count to 21, while the 255 in the order list adds
  // nothing. Pattern 3 is inside the table but has offset 0.
  module.patterns.resize(7);
  module.patterns[0].rows = 2;
  // Two rows of four bytes: a channel byte, a mask announcing a note, the note, and the zero that
  // ends the row.
  module.patterns[0].packed = {0x81, 0x01, 60, 0, 0x81, 0x01, 255, 0};
  module.patterns[3].absent = true;
  module.orders = {0, 20, 3, 255};
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->patternCount, 21);
  const KSSPattern& first = loaded->patterns[0];
  EXPECT_EQ(first.rows, 2);
  ASSERT_EQ(first.packedLength, 8);
  EXPECT_EQ(std::vector<uint8_t>(first.packedData, first.packedData + 8), module.patterns[0].packed);
  // An absent stored pattern, the first one past the stored ones, and the last one added must all
  // look alike: 64 rows, one zero byte each.
  for (int i : {3, 7, 20}) {
    const KSSPattern& empty = loaded->patterns[i];
    EXPECT_EQ(empty.rows, 64) << "pattern " << i;
    ASSERT_EQ(empty.packedLength, 64) << "pattern " << i;
    EXPECT_EQ(std::vector<uint8_t>(empty.packedData, empty.packedData + 64), std::vector<uint8_t>(64, 0));
  }
}

// The values set here differ from the builder's defaults, so a field read from the wrong offset is
// likely to show.
TEST(LoadIT, CopiesTheFieldsOfHeaderChannelsSamplesAndInstruments) {
  TestModule module;
  module.globalVolume = 100;
  module.mixVolume = 80;
  module.speed = 3;
  module.tempo = 140;
  // Bit 7 has to survive the load: 128 + 10 is expected back as 138, and the sample's pan of 128 |
  // 20 as 148.
  module.channelPan[5] = 128 + 10;
  module.channelVolume[5] = 33;
  TestSample& s = module.samples[0];
  // This replaces the whole sample through the reference, so it must come before the field
  // assignments below or it would reset them.
  s = RawSample8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  s.globalVolume = 40;
  // Together with the default 1 this makes 0x51. The loop from 2 to 9 fits the ten samples, so the
  // loader has no reason to clear these bits.
  s.flags |= 0x10 | 0x40;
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
  TestInstrument& in = module.instruments[0];
  in.newNoteAction = 3;
  in.duplicateCheckType = 2;
  in.duplicateCheckAction = 1;
  in.fadeOut = 300;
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
  EXPECT_EQ(loaded->currentOrder, 0);
  EXPECT_EQ(loaded->channels[5].initialPan, 138);
  EXPECT_EQ(loaded->channels[5].initialVolume, 33);
  // A neighbour of the changed channel, which must still have the default.
  EXPECT_EQ(loaded->channels[6].initialPan, 32);

  ASSERT_EQ(loaded->sampleCount, 1);
  const KSSSample& sample = loaded->samples[0];
  EXPECT_EQ(sample.globalVolume, 40);
  EXPECT_EQ(sample.flags, 0x51);
  EXPECT_EQ(sample.defaultVolume, 50);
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
  // Load passes 0 for resample here, and the field then holds -1 instead of the file's 22050.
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
  TestModule module;
  TestInstrument& in = module.instruments[0];
  // The volume envelope's flags are 0, yet it is still expanded: from 0 to 64 over 4 ticks is 16
  // per tick.
  in.volume.nodes = {{0, 0}, {64, 4}};
  in.pan.flags = 1 | 2 | 4;
  in.pan.nodes = {{-32, 0}, {0, 3}, {32, 5}};
  in.pan.loopStart = 1;
  in.pan.loopEnd = 2;
  in.pan.sustainStart = 0;
  in.pan.sustainEnd = 1;
  in.pitch.flags = 1;  // switched on but never given nodes
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  const KSSInstrument& instrument = loaded->instruments[0];

  EXPECT_EQ(instrument.volumeEnvelope.lastTick, 4);
  EXPECT_EQ(EnvelopeValues(instrument.volumeEnvelope), (std::vector<int32_t>{0, 16, 32, 48, 64}));

  const KSSEnvelope& pan = instrument.panEnvelope;
  EXPECT_EQ(pan.flags, 7);
  // From -32 at tick 0 to 0 at tick 3, the weighted sums are -64 / 3 = -21 and -32 / 3 = -10.
  // Rounding down would give -22 and -11, and adding a truncated 64 / 3 to -32 would give -11 at
  // tick 2.
  EXPECT_EQ(EnvelopeValues(pan), (std::vector<int32_t>{-32, -21, -10, 0, 16, 32}))
      << "signed values, division truncating toward zero";
  // The file gives loop points as node numbers and the module holds ticks: nodes 1 and 2 lie at
  // ticks 3 and 5, and the sustain nodes 0 and 1 at ticks 0 and 3.
  EXPECT_EQ(pan.loopStartTick, 3);
  EXPECT_EQ(pan.loopEndTick, 5);
  EXPECT_EQ(pan.sustainStartTick, 0);
  EXPECT_EQ(pan.sustainEndTick, 3);

  EXPECT_EQ(instrument.pitchEnvelope.flags, 1);
  // No nodes at all still yields one value, 0, at tick 0.
  EXPECT_EQ(EnvelopeValues(instrument.pitchEnvelope), (std::vector<int32_t>{0}));
}

// With its on flag clear, the volume envelope is cut to fit instead of refused: the count of 40
// becomes 25 and loop node 30 becomes node 24. The same kind of damage in an envelope that is
// switched on is refused, as the damaged images test shows.
TEST(LoadIT, KeepsDamagedEnvelopesThatAreSwitchedOffWithinTheirNodes) {
  TestModule module;
  TestEnvelope& volume = module.instruments[0].volume;
  volume.nodeCount = 40;
  volume.loopEnd = 30;
  // Node i sits at tick i, so the last node, 24, is also the expected last tick.
  for (int i = 0; i < 25; ++i) volume.nodes.push_back({static_cast<int8_t>(i), static_cast<int16_t>(i)});
  TestEnvelope& pan = module.instruments[0].pan;
  pan.flags = 1;
  pan.nodes = {{-8, -5}, {8, 2}};  // a tick below 0 counts as tick 0
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->instruments[0].volumeEnvelope.lastTick, 24);
  EXPECT_EQ(loaded->instruments[0].volumeEnvelope.loopEndTick, 24);
  // With the first tick taken as 0, the line runs from -8 to 8 over 2 ticks and passes through 0
  // at tick 1.
  EXPECT_EQ(EnvelopeValues(loaded->instruments[0].panEnvelope), (std::vector<int32_t>{-8, 0, 8}));
}

// A key's frequency is the sample's c5Speed at note 60, doubled for every 12 notes up, with the
// fraction dropped: note 48 gives 8363 / 2 = 4181, and note 0 gives 8363 / 32 = 261.
TEST(LoadIT, BuildsKeyboardsFromTheSemitoneTable) {
  TestModule module;
  // Two samples make number 2 the last valid one, so the 3 used below is just past the end.
  module.samples.resize(2);
  module.samples[1].c5Speed = 22050;
  auto& keyboard = module.instruments[0].keyboard;
  keyboard[10] = {72, 2};   // a transposing entry plays its own note
  keyboard[20] = {60, 0};   // no sample
  keyboard[30] = {60, 3};   // a sample the file does not have
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  const KSSKeyboardEntry* entries = loaded->instruments[0].keyboard;
  const struct {
    int note;
    int32_t frequency;
  } cases[] = {{60, 8363}, {72, 16726}, {48, 4181}, {61, 8860}, {0, 261}, {119, 252595}};
  for (const auto& c : cases) {
    EXPECT_EQ(entries[c.note].frequency, c.frequency) << "note " << c.note;
    // Sample numbers in the file start at 1, so number 1 is the module's entry 0. The keyboard
    // points into the module's own sample array.
    EXPECT_EQ(entries[c.note].sample, &loaded->samples[0]);
  }
  EXPECT_EQ(entries[10].sample, &loaded->samples[1]);
  // The entry's note, not its key, sets the pitch: note 72 is an octave above 60, so 22050 becomes
  // 44100.
  EXPECT_EQ(entries[10].frequency, 44100);
  for (int empty : {20, 30}) {
    EXPECT_EQ(entries[empty].sample, nullptr) << "entry " << empty;
    EXPECT_EQ(entries[empty].frequency, 0) << "entry " << empty;
  }
}

// All five samples share one module, so the way each is read must follow its own flags and not
// those of its neighbours.
TEST(LoadIT, ReadsSampleDataRawOrCompressedByEachSamplesFlag) {
  TestModule module;
  module.samples = {TestSample{}, RawSample8({5, -5, 127}), CompressedSample8({5, -5, 127})};
  TestSample raw16;
  raw16.flags = 1 | 2;
  raw16.length = 2;
  raw16.stored = {0x34, 0x12, 0xFF, 0x80};
  module.samples.push_back(raw16);
  TestSample compressed16;
  compressed16.flags = 1 | 2 | 8;
  compressed16.length = 2;
  compressed16.stored = CompressedBlock16({0x1234, -32767});
  module.samples.push_back(compressed16);
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->samples[0].length, 0);
  // A sample of length 0 gets no data buffer.
  EXPECT_EQ(loaded->samples[0].data, nullptr);
  EXPECT_EQ(SampleBytes(loaded->samples[1]), (std::vector<int32_t>{5, -5, 127}));
  EXPECT_EQ(SampleBytes(loaded->samples[2]), (std::vector<int32_t>{5, -5, 127}));
  EXPECT_EQ(SampleBytes(loaded->samples[3]), (std::vector<int32_t>{0x34, 0x12, -1, -128}));
  // -32767 is 0x8001, so its low byte reads as 1 and its high byte as -128.
  EXPECT_EQ(SampleBytes(loaded->samples[4]), (std::vector<int32_t>{0x34, 0x12, 1, -128}));
}

// The values 1, 1, 1 are written as the differences 1, 0, 0. Summing once gives 1, 1, 1 back,
// while summing twice gives 1, 2, 3. Just compatibleWith changes between the cases, and 0x216 must
// go back to the single sum, so the match is exact rather than a minimum.
TEST(LoadIT, DecodesTheTwiceDeltaFormOnlyForVersion215) {
  const struct {
    int16_t compatibleWith;
    std::vector<int32_t> values;
  } cases[] = {{0x214, {1, 1, 1}}, {0x215, {1, 2, 3}}, {0x216, {1, 1, 1}}};
  for (const auto& c : cases) {
    TestModule module;
    module.compatibleWith = c.compatibleWith;
    module.samples = {CompressedSample8({1, 1, 1})};
    LoadedModule loaded = Load(module);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(SampleBytes(loaded->samples[0]), c.values) << std::hex << c.compatibleWith;
  }
}

// A full block covers 0x8000 samples of 8 bits or 0x4000 of 16 bits, 32768 bytes either way. The
// first sample has two full blocks, the second a full one and a short one.
TEST(LoadIT, RestartsTheDecoderAtEveryBlockAndEndsWithWhatRemains) {
  std::vector<int8_t> ramp(0x8000);
  // The ramp ends on -7, not 0, so a running sum carried into the second block would shift every
  // value there by -7.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int8_t>(i * 7);
  std::vector<uint8_t> block = CompressedBlock8(ramp);
  TestSample sample8;
  sample8.flags = 1 | 8;
  sample8.length = 0x10000;
  sample8.stored = block;
  sample8.stored.insert(sample8.stored.end(), block.begin(), block.end());

  std::vector<int16_t> full(0x4000, 3);
  TestSample sample16;
  sample16.flags = 1 | 2 | 8;
  sample16.length = 0x4000 + 3;
  sample16.stored = CompressedBlock16(full);
  // Just 3 samples remain for this block. A sum carried over from the 3s before it would make its
  // first value 2 instead of -1.
  std::vector<uint8_t> tail = CompressedBlock16({-1, -2, -3});
  sample16.stored.insert(sample16.stored.end(), tail.begin(), tail.end());

  TestModule module;
  module.samples = {sample8, sample16};
  LoadedModule loaded = Load(module);
  ASSERT_TRUE(loaded);
  std::vector<int32_t> bytes8 = SampleBytes(loaded->samples[0]);
  EXPECT_EQ(std::vector<int32_t>(bytes8.begin(), bytes8.begin() + 0x8000),
            std::vector<int32_t>(ramp.begin(), ramp.end()));
  EXPECT_EQ(std::vector<int32_t>(bytes8.begin() + 0x8000, bytes8.end()),
            std::vector<int32_t>(ramp.begin(), ramp.end()));
  std::vector<int32_t> bytes16 = SampleBytes(loaded->samples[1]);
  // The low byte of sample 0x3FFF, the last in the first block; the tail begins at byte 0x8000.
  EXPECT_EQ(bytes16[0x7FFE], 3);
  EXPECT_EQ(std::vector<int32_t>(bytes16.begin() + 0x8000, bytes16.end()),
            (std::vector<int32_t>{-1, -1, -2, -1, -3, -1}));
}

// The end is cut to the length of 10 first, and then the loop is kept only if its start is not
// negative and lies below the end. So 10..12 becomes the empty 10..10 and is switched off, with
// its end left at 10.
TEST(LoadIT, SwitchesOffLoopsThatDoNotFitTheSample) {
  const struct {
    uint8_t flags;
    int32_t start, end;
    uint8_t loadedFlags;
    int32_t loadedEnd;
  } cases[] = {
      {0x10, 2, 8, 0x10, 8},   // fits
      {0x50, 2, 99, 0x50, 10}, // end cut to the length
      {0x10, 10, 12, 0x00, 10},
      {0x10, 5, 5, 0x00, 5},
      {0x50, -1, 4, 0x00, 4},
      {0x00, 50, 99, 0x00, 99},  // not looped: left as it is
  };
  for (const auto& c : cases) {
    TestModule module;
    module.samples = {RawSample8(std::vector<int8_t>(10, 1))};
    module.samples[0].flags |= c.flags;
    module.samples[0].loopStart = c.start;
    module.samples[0].loopEnd = c.end;
    module.samples[0].sustainStart = c.start;  // the sustain loop follows the same rule
    module.samples[0].sustainEnd = c.end;
    // Each sustain flag sits one bit above its loop flag, so 0x50 adds 0xA0 and both loops are
    // tested in one load.
    module.samples[0].flags |= static_cast<uint8_t>(c.flags << 1);
    LoadedModule loaded = Load(module);
    ASSERT_TRUE(loaded);
    const KSSSample& sample = loaded->samples[0];
    // The shift binds tighter than the or: 0x50 expects 0xF0, and a cleared loop expects 0 in all
    // four bits. The mask leaves out the low flags, which are not at issue here.
    EXPECT_EQ(sample.flags & 0xF0, c.loadedFlags | c.loadedFlags << 1) << c.start << ".." << c.end;
    EXPECT_EQ(sample.loopEnd, c.loadedEnd) << c.start << ".." << c.end;
    EXPECT_EQ(sample.sustainEnd, c.loadedEnd) << c.start << ".." << c.end;
  }
}

TEST(LoadIT, RefusesDamagedImagesWithoutReadingOutsideThem) {
  TestModule base;
  // A hundred 9-bit fields need 900 bits. The case that sets the block's length to 12 leaves 96
  // bits, enough for 10 of them.
  base.samples = {CompressedSample8(std::vector<int8_t>(100, 9)), RawSample8({1, 2, 3, 4})};
  // The second sample and second pattern give the cases entries to damage beyond the first in each
  // table.
  base.patterns.resize(2);
  // A shape edits the structs before layout; damage edits the finished bytes, using the offsets
  // BuildModule recorded. Each case uses one of them and leaves the other null.
  const struct {
    const char* what;
    std::function<void(TestModule&)> shape;
    std::function<void(BuiltModule&)> damage;
  } cases[] = {
      {"image shorter than the song header", nullptr, [](BuiltModule& b) { b.bytes.resize(0xBF); }},
      {"order list past the end", nullptr, [](BuiltModule& b) { b.Put16(0x20, static_cast<uint16_t>(b.Size())); }},
      {"offset tables past the end", nullptr, [](BuiltModule& b) { b.Put16(0x26, 30000); }},
      {"negative instrument count", nullptr, [](BuiltModule& b) { b.Put16(0x22, 0xFFFF); }},
      {"instrument header past the end", nullptr,
       [](BuiltModule& b) { b.Put32(b.instrumentTableAt, b.Size() - 0x100); }},
      {"sample header past the end", nullptr, [](BuiltModule& b) { b.Put32(b.sampleTableAt + 4, b.Size() - 0x10); }},
      {"sample offset beyond 2 GB", nullptr, [](BuiltModule& b) { b.Put32(b.sampleTableAt, 0xFFFFFFF0); }},
      {"negative sample length", nullptr, [](BuiltModule& b) { b.Put32(b.sampleAt[1] + 0x30, 0x80000000); }},
      {"raw data past the end", nullptr, [](BuiltModule& b) { b.Put32(b.sampleAt[1] + 0x48, b.Size() - 2); }},
      {"raw length past the end", nullptr, [](BuiltModule& b) { b.Put32(b.sampleAt[1] + 0x30, 0x7FFFFFFF); }},
      {"compressed block past the end", nullptr, [](BuiltModule& b) { b.Put16(b.sampleDataAt[0], 0xFFFF); }},
      {"compressed block with fewer bits than samples", nullptr,
       [](BuiltModule& b) { b.Put16(b.sampleDataAt[0], 12); }},
      {"compressed length claiming blocks the image lacks", nullptr,
       [](BuiltModule& b) { b.Put32(b.sampleAt[0] + 0x30, 0x7FFFFFFF); }},
      {"envelope switched on with 26 nodes",
       [](TestModule& m) {
         // 26 is one more than the 25 nodes an envelope has room for, and flag 1 switches it on,
         // so it is refused rather than cut.
         m.instruments[0].volume = TestEnvelope{1, 26, 0, 0, 0, 0, {{0, 0}, {64, 10}}};
       },
       nullptr},
      {"envelope switched on with its loop past its nodes",
       [](TestModule& m) {
         // The count of -1 writes the true number, 2, so the last node is 1 and a loop end of 2 is
         // one too far.
         m.instruments[0].pitch = TestEnvelope{1 | 2, -1, 0, 2, 0, 0, {{0, 0}, {64, 10}}};
       },
       nullptr},
      {"envelope switched on with its sustain past its nodes",
       [](TestModule& m) {
         m.instruments[0].pan = TestEnvelope{1 | 4, -1, 0, 0, 0, 5, {{0, 0}, {64, 10}}};
       },
       nullptr},
      {"pattern header past the end", nullptr, [](BuiltModule& b) { b.Put32(b.patternTableAt + 4, b.Size() - 4); }},
      {"pattern data past the end", nullptr, [](BuiltModule& b) { b.Put16(b.patternAt[1], 0xFFFF); }},
  };
  for (const auto& c : cases) {
    // Every case starts from a fresh copy of the base, so damage from one cannot cause the refusal
    // in the next.
    TestModule module = base;
    if (c.shape) c.shape(module);
    BuiltModule built = BuildModule(module);
    if (c.damage) c.damage(built);
    // Clearing the code first keeps a result left by the previous case from satisfying the check.
    KSS_LastError = 0;
    LoadedModule loaded = Load(built);
    EXPECT_EQ(loaded, nullptr) << c.what;
    EXPECT_EQ(KSS_LastError, KSS_ERROR_MALFORMED_MODULE) << c.what;
  }
  // The control case: if the base itself failed to load, every refusal above would prove nothing.
  KSS_LastError = -1;
  EXPECT_TRUE(Load(BuildModule(base))) << "the undamaged image loads";
  EXPECT_EQ(KSS_LastError, 0);
}

}  // namespace
