// The IT module loader: turns a complete module file in memory into a KSSModule that owns
// copies of everything the player and the mixer need.
//
// Sections: reading the image; the song header and its checks; samples (data, decompression;
// the resampling is it_resample.cpp's); instruments (keyboard, envelopes); patterns; assembling
// and releasing the module.
//
// Every offset, count and length in the file is checked against the image before anything is
// read through it, so a damaged or hostile file is refused instead of read out of bounds.
#include "sound/it_loader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sound/codes/codes.h"
#include "sound/it_decompress.h"
#include "sound/it_format.h"
#include "sound/it_resample.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reading the image

struct Image {
  const uint8_t* bytes;
  int64_t size;
};

// True when [offset, offset + length) lies inside the image. 64-bit so that 32-bit offsets and
// lengths from the file cannot wrap around.
bool Holds(const Image& image, int64_t offset, int64_t length) {
  return offset >= 0 && length >= 0 && offset <= image.size && length <= image.size - offset;
}

// Unchecked little-endian reads: callers have checked the range with Holds.
uint8_t Byte(const Image& image, int64_t at) { return image.bytes[at]; }
uint16_t Uint16(const Image& image, int64_t at) {
  return static_cast<uint16_t>(image.bytes[at] | image.bytes[at + 1] << 8);
}
int16_t Int16(const Image& image, int64_t at) { return static_cast<int16_t>(Uint16(image, at)); }
uint32_t Uint32(const Image& image, int64_t at) {
  return static_cast<uint32_t>(Uint16(image, at)) | static_cast<uint32_t>(Uint16(image, at + 2))
                                                        << 16;
}
int32_t Int32(const Image& image, int64_t at) { return static_cast<int32_t>(Uint32(image, at)); }

// ---------------------------------------------------------------------------------------------
// The song header

constexpr int64_t kSongHeaderSize = 0xC0;
constexpr int64_t kSampleHeaderSize = 0x50;
constexpr int64_t kInstrumentHeaderSize = 0x226;  // up to the end of the pitch envelope
constexpr int64_t kPatternHeaderSize = 8;

struct SongHeader {
  int32_t orderCount;  // the 16-bit counts are signed
  int32_t instrumentCount;
  int32_t sampleCount;
  int32_t patternCount;
  int32_t createdWith;
  int32_t compatibleWith;
  int32_t flags;
  int64_t ordersAt;  // file offsets of the order list and the three offset tables
  int64_t instrumentOffsetsAt;
  int64_t sampleOffsetsAt;
  int64_t patternOffsetsAt;
};

SongHeader ReadSongHeader(const Image& image) {
  SongHeader header{};
  header.orderCount = Int16(image, 0x20);
  header.instrumentCount = Int16(image, 0x22);
  header.sampleCount = Int16(image, 0x24);
  header.patternCount = Int16(image, 0x26);
  header.createdWith = Int16(image, 0x28);
  header.compatibleWith = Int16(image, 0x2A);
  header.flags = Uint16(image, 0x2C);
  header.ordersAt = kSongHeaderSize;
  header.instrumentOffsetsAt = header.ordersAt + (header.orderCount > 0 ? header.orderCount : 0);
  header.sampleOffsetsAt = header.instrumentOffsetsAt + 4 * int64_t{header.instrumentCount};
  header.patternOffsetsAt = header.sampleOffsetsAt + 4 * int64_t{header.sampleCount};
  return header;
}

// Something to play: skipping 254 entries, a pattern number comes before 255 or the list's end.
bool HasOrderToPlay(const Image& image, const SongHeader& header) {
  for (int32_t i = 0; i < header.orderCount; ++i) {
    uint8_t entry = Byte(image, header.ordersAt + i);
    if (entry == kOrderSkip) continue;
    return entry != kOrderEnd;
  }
  return false;
}

bool TablesInsideImage(const Image& image, const SongHeader& header) {
  if (header.instrumentCount < 0 || header.sampleCount < 0 || header.patternCount < 0) return false;
  int64_t tableEnd = header.patternOffsetsAt + 4 * int64_t{header.patternCount};
  return Holds(image, 0, tableEnd);
}

// The refusals in their order; 0 when the module may be loaded. Nothing is allocated yet.
int32_t CheckSongHeader(const Image& image, SongHeader* header) {
  if (!Holds(image, 0, kSongHeaderSize)) return KSS_ERROR_MALFORMED_MODULE;
  *header = ReadSongHeader(image);
  if (header->createdWith < 0x202) return KSS_ERROR_IT_PRE_202;
  if (!(header->flags & kFlagInstruments)) return KSS_ERROR_IT_NO_INSTRUMENTS;
  if (!(header->flags & kFlagLinearSlides)) return KSS_ERROR_IT_NO_LINEAR_SLIDES;
  if (header->flags & kFlagOldEffects) return KSS_ERROR_IT_OLD_EFFECTS;
  if (header->orderCount > 0 && !Holds(image, header->ordersAt, header->orderCount)) {
    return KSS_ERROR_MALFORMED_MODULE;
  }
  if (!HasOrderToPlay(image, *header)) return KSS_ERROR_IT_NO_ORDERS;
  if (!TablesInsideImage(image, *header)) return KSS_ERROR_MALFORMED_MODULE;
  return KSS_ERROR_NONE;
}

// The file's pattern count, raised so that every pattern an order names exists.
int32_t ExtendedPatternCount(const Image& image, const SongHeader& header) {
  int32_t count = header.patternCount;
  for (int32_t i = 0; i < header.orderCount; ++i) {
    int32_t entry = Byte(image, header.ordersAt + i);
    if (entry < kOrderSkip && entry + 1 > count) count = entry + 1;
  }
  return count;
}

// ---------------------------------------------------------------------------------------------
// Samples

constexpr int64_t kBlockOutputBytes = 0x8000;

void ReadSampleHeader(const Image& image, int64_t at, KSSSample* sample) {
  sample->globalVolume = Byte(image, at + 0x11);
  sample->flags = Byte(image, at + 0x12);
  sample->defaultVolume = Byte(image, at + 0x13);
  sample->defaultPan = Byte(image, at + 0x2F);
  sample->length = Int32(image, at + 0x30);
  sample->loopStart = Int32(image, at + 0x34);
  sample->loopEnd = Int32(image, at + 0x38);
  sample->c5Speed = Int32(image, at + 0x3C);
  sample->sustainStart = Int32(image, at + 0x40);
  sample->sustainEnd = Int32(image, at + 0x44);
  sample->vibratoSpeed = Byte(image, at + 0x4C);
  sample->vibratoDepth = Byte(image, at + 0x4D);
  sample->vibratoRate = Byte(image, at + 0x4E);
  sample->vibratoType = Byte(image, at + 0x4F);
  sample->fileC5Speed = -1;
}

int32_t BytesPerSample(const KSSSample& sample) {
  return (sample.flags & kSampleFlag16Bit) ? 2 : 1;
}

// Walks the compressed blocks of dataBytes bytes of output starting at offset, and decodes them
// into output unless it is null. Returns 0 when a block leads outside the image, or holds fewer
// bits than it has samples: every sample costs at least one bit, so such a length is false (and
// would let a tiny file claim gigabytes of samples).
int32_t WalkCompressedBlocks(const Image& image, int64_t offset, int64_t dataBytes,
                             int32_t bytesPerSample, ITDeltaForm form, uint8_t* output) {
  for (int64_t done = 0; done < dataBytes;) {
    int64_t blockBytes =
        dataBytes - done < kBlockOutputBytes ? dataBytes - done : kBlockOutputBytes;
    if (!Holds(image, offset, 2)) return 0;
    int64_t compressedBytes = Uint16(image, offset);
    offset += 2;
    if (!Holds(image, offset, compressedBytes)) return 0;
    if (compressedBytes * 8 < blockBytes / bytesPerSample) return 0;
    if (output) {
      const uint8_t* source = image.bytes + offset;
      int32_t sourceLength = static_cast<int32_t>(compressedBytes);
      if (bytesPerSample == 2) {
        DecodeBlock16(source, sourceLength, output + done, static_cast<int32_t>(blockBytes), form);
      } else {
        DecodeBlock8(source, sourceLength, reinterpret_cast<int8_t*>(output + done),
                     static_cast<int32_t>(blockBytes), form);
      }
    }
    offset += compressedBytes;
    done += blockBytes;
  }
  return 1;
}

// Copies or decodes the sample's data into a buffer of its own. Raw or compressed is the
// sample's own flag: modules exist that claim a compressing version but store raw samples.
int32_t ReadSampleData(const Image& image, int64_t dataOffset, int32_t compatibleWith,
                       KSSSample* sample) {
  int32_t bytesPerSample = BytesPerSample(*sample);
  int64_t dataBytes = int64_t{sample->length} * bytesPerSample;
  bool compressed = sample->flags & kSampleFlagCompressed;
  // Only version 2.15 itself stores the twice-integrated form; later patch levels went back.
  ITDeltaForm form = compatibleWith == 0x215 ? IT_DELTA_TWICE : IT_DELTA_ONCE;
  if (compressed
          ? !WalkCompressedBlocks(image, dataOffset, dataBytes, bytesPerSample, form, nullptr)
          : !Holds(image, dataOffset, dataBytes)) {
    return KSS_ERROR_MALFORMED_MODULE;
  }
  uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(dataBytes)));
  if (!data) return 1;
  sample->data = data;
  if (compressed) {
    WalkCompressedBlocks(image, dataOffset, dataBytes, bytesPerSample, form, data);
  } else {
    std::memcpy(data, image.bytes + dataOffset, static_cast<size_t>(dataBytes));
  }
  return 0;
}

// A loop the mixer may run: the end is cut to the sample's length, and a loop that is then
// empty or starts before the sample is switched off. The mixer relies on this to stay inside
// the sample's data.
void KeepLoopInsideSample(int32_t length, int32_t loopFlags, int32_t* start, int32_t* end,
                          int32_t* flags) {
  if (!(*flags & loopFlags)) return;
  if (*end > length) *end = length;
  if (*start < 0 || *start >= *end) *flags &= ~loopFlags;
}

int32_t LoadSample(const Image& image, uint32_t headerOffset, int32_t compatibleWith,
                   int32_t resampleToMixRate, int32_t mixRate, KSSSample* sample) {
  if (!Holds(image, headerOffset, kSampleHeaderSize)) return KSS_ERROR_MALFORMED_MODULE;
  ReadSampleHeader(image, headerOffset, sample);
  if (sample->length < 0) return KSS_ERROR_MALFORMED_MODULE;
  if (sample->length > 0) {
    int32_t code =
        ReadSampleData(image, Uint32(image, headerOffset + 0x48), compatibleWith, sample);
    if (code) return code;
    if (resampleToMixRate && sample->c5Speed > 0 && sample->c5Speed < mixRate &&
        sample->length > 2) {
      code = ResampleToRate(sample, mixRate);
      if (code) return code;
    }
  }
  KeepLoopInsideSample(sample->length, kSampleFlagLoop | kSampleFlagPingPongLoop,
                       &sample->loopStart, &sample->loopEnd, &sample->flags);
  KeepLoopInsideSample(sample->length, kSampleFlagSustainLoop | kSampleFlagPingPongSustain,
                       &sample->sustainStart, &sample->sustainEnd, &sample->flags);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Instruments: envelopes

constexpr int32_t kEnvelopeMaxNodes = 25;
constexpr int32_t kEnvelopeFlagOn = 1 << 0;

struct EnvelopeNode {
  int32_t value;  // signed
  int32_t tick;   // not below 0
};

struct EnvelopeNodes {
  int32_t flags;
  int32_t count;                                         // 1..25
  int32_t loopStart, loopEnd, sustainStart, sustainEnd;  // node indexes below count
  EnvelopeNode node[kEnvelopeMaxNodes];
};

int32_t ClampedNodeIndex(int32_t index, int32_t count) { return index < count ? index : count - 1; }

// Reads one 82-byte envelope. An unused envelope (no nodes) becomes a single node holding 0.
// A switched-on envelope with more than 25 nodes or a loop node past its nodes is refused; a
// switched-off one is kept within its nodes instead, since an effect may switch it on later.
int32_t ReadEnvelopeNodes(const Image& image, int64_t at, EnvelopeNodes* nodes) {
  nodes->flags = Byte(image, at);
  int32_t count = Byte(image, at + 1);
  int32_t indexes[4] = {Byte(image, at + 2), Byte(image, at + 3), Byte(image, at + 4),
                        Byte(image, at + 5)};
  if (count == 0) {
    *nodes = EnvelopeNodes{nodes->flags, 1, 0, 0, 0, 0, {{0, 0}}};
    return 0;
  }
  if (nodes->flags & kEnvelopeFlagOn) {
    if (count > kEnvelopeMaxNodes) return KSS_ERROR_MALFORMED_MODULE;
    for (int32_t index : indexes) {
      if (index >= count) return KSS_ERROR_MALFORMED_MODULE;
    }
  }
  nodes->count = count < kEnvelopeMaxNodes ? count : kEnvelopeMaxNodes;
  nodes->loopStart = ClampedNodeIndex(indexes[0], nodes->count);
  nodes->loopEnd = ClampedNodeIndex(indexes[1], nodes->count);
  nodes->sustainStart = ClampedNodeIndex(indexes[2], nodes->count);
  nodes->sustainEnd = ClampedNodeIndex(indexes[3], nodes->count);
  for (int32_t i = 0; i < nodes->count; ++i) {
    int64_t nodeAt = at + 6 + 3 * i;
    int32_t tick = Int16(image, nodeAt + 1);
    // A negative tick would become a negative index into the expanded values.
    nodes->node[i] = EnvelopeNode{static_cast<int8_t>(Byte(image, nodeAt)), tick > 0 ? tick : 0};
  }
  return 0;
}

// The value at tick t: a node's own value on its tick, else the line between the nodes around
// t. Before the first node (damaged files only) its value holds, and so after the last.
int32_t EnvelopeValueAt(const EnvelopeNodes& nodes, int32_t t) {
  int32_t i = 0;
  while (i < nodes.count && nodes.node[i].tick < t) ++i;
  if (i == nodes.count) return nodes.node[nodes.count - 1].value;
  const EnvelopeNode& next = nodes.node[i];
  if (next.tick == t || i == 0) return next.value;
  const EnvelopeNode& previous = nodes.node[i - 1];  // its tick is below t
  return ((t - previous.tick) * next.value + (next.tick - t) * previous.value) /
         (next.tick - previous.tick);
}

int32_t LoadEnvelope(const Image& image, int64_t at, KSSEnvelope* envelope) {
  EnvelopeNodes nodes;
  int32_t code = ReadEnvelopeNodes(image, at, &nodes);
  if (code) return code;
  envelope->flags = nodes.flags;
  envelope->loopStartTick = nodes.node[nodes.loopStart].tick;
  envelope->loopEndTick = nodes.node[nodes.loopEnd].tick;
  envelope->sustainStartTick = nodes.node[nodes.sustainStart].tick;
  envelope->sustainEndTick = nodes.node[nodes.sustainEnd].tick;
  envelope->lastTick = nodes.node[nodes.count - 1].tick;
  envelope->values = static_cast<int8_t*>(std::malloc(static_cast<size_t>(envelope->lastTick) + 1));
  if (!envelope->values) return 1;
  for (int32_t t = 0; t <= envelope->lastTick; ++t) {
    envelope->values[t] = static_cast<int8_t>(EnvelopeValueAt(nodes, t));
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Instruments: keyboard and header

// 2^20 times the twelve equal-tempered semitone ratios, rounded; note 60 (C-5) plays at c5Speed.
constexpr float kSemitoneTable[12] = {1048576.0f, 1110928.0f, 1176987.0f, 1246974.0f,
                                      1321123.0f, 1399681.0f, 1482910.0f, 1571089.0f,
                                      1664511.0f, 1763488.0f, 1868350.0f, 1979448.0f};

int32_t NoteFrequency(int32_t note, int32_t c5Speed) {
  long double frequency =
      std::ldexp(static_cast<long double>(kSemitoneTable[note % 12]) * c5Speed, note / 12 - 25);
  // Only absurd rates reach these; the conversion itself must stay defined.
  if (frequency >= 2147483647.0L) return 2147483647;
  if (frequency <= -2147483648.0L) return -2147483647 - 1;
  return static_cast<int32_t>(frequency);
}

// A sample byte of 0, or one naming a sample the file does not have, is an empty entry.
void LoadKeyboard(const Image& image, int64_t at, KSSSample* samples, int32_t sampleCount,
                  KSSKeyboardEntry* keyboard) {
  for (int32_t i = 0; i < 120; ++i) {
    int32_t note = Byte(image, at + 2 * i);
    int32_t sampleNumber = Byte(image, at + 2 * i + 1);
    if (sampleNumber == 0 || sampleNumber > sampleCount) {
      keyboard[i] = KSSKeyboardEntry{nullptr, 0};
      continue;
    }
    KSSSample* sample = &samples[sampleNumber - 1];
    keyboard[i] = KSSKeyboardEntry{sample, NoteFrequency(note, sample->c5Speed)};
  }
}

int32_t LoadInstrument(const Image& image, uint32_t at, KSSSample* samples, int32_t sampleCount,
                       KSSInstrument* instrument) {
  if (!Holds(image, at, kInstrumentHeaderSize)) return KSS_ERROR_MALFORMED_MODULE;
  instrument->newNoteAction = Byte(image, at + 0x11);
  instrument->duplicateCheckType = Byte(image, at + 0x12);
  instrument->duplicateCheckAction = Byte(image, at + 0x13);
  instrument->fadeOut = Int16(image, at + 0x14);
  instrument->pitchPanSeparation = static_cast<int8_t>(Byte(image, at + 0x16));
  instrument->pitchPanCentre = Byte(image, at + 0x17);
  instrument->globalVolume = Byte(image, at + 0x18);
  instrument->defaultPan = Byte(image, at + 0x19);
  instrument->randomVolume = Byte(image, at + 0x1A);
  instrument->randomPan = Byte(image, at + 0x1B);
  LoadKeyboard(image, at + 0x40, samples, sampleCount, instrument->keyboard);
  int32_t code = LoadEnvelope(image, at + 0x130, &instrument->volumeEnvelope);
  if (!code) code = LoadEnvelope(image, at + 0x182, &instrument->panEnvelope);
  if (!code) code = LoadEnvelope(image, at + 0x1D4, &instrument->pitchEnvelope);
  return code;
}

// ---------------------------------------------------------------------------------------------
// Patterns

int32_t MakeEmptyPattern(KSSPattern* pattern) {
  pattern->rows = kEmptyPatternRows;
  pattern->packedLength = kEmptyPatternRows;  // one zero byte ends each empty row
  pattern->packedData = static_cast<uint8_t*>(std::calloc(kEmptyPatternRows, 1));
  return pattern->packedData ? 0 : 1;
}

int32_t LoadPattern(const Image& image, uint32_t at, KSSPattern* pattern) {
  if (at == 0) return MakeEmptyPattern(pattern);
  if (!Holds(image, at, kPatternHeaderSize)) return KSS_ERROR_MALFORMED_MODULE;
  int32_t packedLength = Uint16(image, at);
  if (!Holds(image, int64_t{at} + kPatternHeaderSize, packedLength))
    return KSS_ERROR_MALFORMED_MODULE;
  pattern->rows = Uint16(image, at + 2);
  pattern->packedLength = packedLength;
  // Never a null pointer, even for no bytes: the player may point at it.
  pattern->packedData = static_cast<uint8_t*>(std::calloc(packedLength > 0 ? packedLength : 1, 1));
  if (!pattern->packedData) return 1;
  std::memcpy(pattern->packedData, image.bytes + at + kPatternHeaderSize, packedLength);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The module

// Each array gets one spare record, so that an empty one is never a null (failed) allocation.
KSSModule* CreateModule(const Image& image, const SongHeader& header, int32_t voiceCount) {
  KSSModule* module = static_cast<KSSModule*>(std::calloc(1, sizeof(KSSModule)));
  if (!module) return nullptr;
  module->initialGlobalVolume = Byte(image, 0x30);
  module->mixVolume = Byte(image, 0x31);
  module->initialSpeed = Byte(image, 0x32);
  module->initialTempo = Byte(image, 0x33);
  module->voicesInUse = 1;
  module->orderCount = header.orderCount;
  module->patternCount = ExtendedPatternCount(image, header);
  module->instrumentCount = header.instrumentCount;
  module->sampleCount = header.sampleCount;
  module->voiceCount = voiceCount;
  for (int32_t i = 0; i < 64; ++i) {
    module->channels[i].initialVolume = Byte(image, 0x80 + i);
    module->channels[i].initialPan = Byte(image, 0x40 + i);
  }
  module->orders = static_cast<uint8_t*>(std::malloc(header.orderCount));
  module->patterns =
      static_cast<KSSPattern*>(std::calloc(module->patternCount + 1, sizeof(KSSPattern)));
  module->instruments =
      static_cast<KSSInstrument*>(std::calloc(module->instrumentCount + 1, sizeof(KSSInstrument)));
  module->samples =
      static_cast<KSSSample*>(std::calloc(module->sampleCount + 1, sizeof(KSSSample)));
  module->voices = static_cast<KSSVoice*>(std::calloc(module->voiceCount + 1, sizeof(KSSVoice)));
  if (!module->orders || !module->patterns || !module->instruments || !module->samples ||
      !module->voices) {
    ReleaseModule(module);
    return nullptr;
  }
  std::memcpy(module->orders, image.bytes + header.ordersAt, header.orderCount);
  return module;
}

int32_t LoadSamples(const Image& image, const SongHeader& header, int32_t resampleToMixRate,
                    int32_t mixRate, KSSModule* module) {
  for (int32_t i = 0; i < module->sampleCount; ++i) {
    uint32_t at = Uint32(image, header.sampleOffsetsAt + 4 * i);
    int32_t code =
        LoadSample(image, at, header.compatibleWith, resampleToMixRate, mixRate,
                   &module->samples[i]);
    if (code) return code;
  }
  return 0;
}

// After the samples, so that keyboards see resampled rates.
int32_t LoadInstruments(const Image& image, const SongHeader& header, KSSModule* module) {
  for (int32_t i = 0; i < module->instrumentCount; ++i) {
    uint32_t at = Uint32(image, header.instrumentOffsetsAt + 4 * i);
    int32_t code =
        LoadInstrument(image, at, module->samples, module->sampleCount, &module->instruments[i]);
    if (code) return code;
  }
  return 0;
}

// The file's patterns, then empty ones for the slots that orders name beyond them.
int32_t LoadPatterns(const Image& image, const SongHeader& header, KSSModule* module) {
  for (int32_t i = 0; i < module->patternCount; ++i) {
    int32_t code = i < header.patternCount
                       ? LoadPattern(image, Uint32(image, header.patternOffsetsAt + 4 * i),
                                     &module->patterns[i])
                       : MakeEmptyPattern(&module->patterns[i]);
    if (code) return code;
  }
  return 0;
}

void ReleaseEnvelope(KSSEnvelope* envelope) { std::free(envelope->values); }

}  // namespace

void ReleaseModule(KSSModule* module) {
  if (!module) return;
  if (module->samples) {
    for (int32_t i = 0; i < module->sampleCount; ++i) std::free(module->samples[i].data);
  }
  if (module->instruments) {
    for (int32_t i = 0; i < module->instrumentCount; ++i) {
      ReleaseEnvelope(&module->instruments[i].volumeEnvelope);
      ReleaseEnvelope(&module->instruments[i].panEnvelope);
      ReleaseEnvelope(&module->instruments[i].pitchEnvelope);
    }
  }
  if (module->patterns) {
    for (int32_t i = 0; i < module->patternCount; ++i) std::free(module->patterns[i].packedData);
  }
  std::free(module->samples);
  std::free(module->instruments);
  std::free(module->patterns);
  std::free(module->orders);
  std::free(module->voices);
  std::free(module);
}

KSSModule* LoadModule(const uint8_t* image, int32_t imageSize, int32_t resampleToMixRate,
                      int32_t mixRate, int32_t voiceCount, int32_t* error) {
  Image file{image, imageSize};
  SongHeader header;
  int32_t code = CheckSongHeader(file, &header);
  if (code) {
    *error = code;
    return nullptr;
  }
  KSSModule* module = CreateModule(file, header, voiceCount);
  if (!module) {
    *error = KSS_ERROR_NO_MEMORY;
    return nullptr;
  }
  code = LoadSamples(file, header, resampleToMixRate, mixRate, module);
  if (!code) code = LoadInstruments(file, header, module);
  if (!code) code = LoadPatterns(file, header, module);
  if (code) {
    ReleaseModule(module);
    *error = code;
    return nullptr;
  }
  *error = KSS_ERROR_NONE;
  return module;
}
