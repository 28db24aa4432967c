// The layer under the mixer: the module player. Starting and stopping a song, the
// tick/row/order counters, decoding the packed pattern rows, starting notes on voices
// (new-note actions, duplicate checks) and running the channels' routines. The mixer calls
// PlayTick once per tick; the player calls down into the pattern commands, the voices, the
// filters and the tables, never back up.
#include "sound/player.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "sound/filters.h"
#include "sound/it_format.h"
#include "sound/pattern_commands.h"
#include "sound/tables.h"
#include "sound/voices.h"

namespace kss {
namespace {

constexpr int32_t kNone = -1;

// ---------------------------------------------------------------------------------------------
// Starting and resetting

void ResetChannel(KSSChannel* channel) {
  channel->voice = nullptr;
  channel->volume = (channel->initialPan & 0x80) ? 0 : channel->initialVolume;
  channel->pan = channel->initialPan;
  channel->rememberedVolume = channel->rememberedPan = 0;
  channel->volumeCommand = kNone;
  channel->volumeRoutine = 0;
  // Every field from the volume-column slide memory to the end starts at 0 (low-pass selected,
  // sine waveforms), except the command and the parameter, which is kept.
  const int32_t parameter = channel->parameter;
  std::memset(&channel->columnSlideMemory, 0,
              sizeof(KSSChannel) - offsetof(KSSChannel, columnSlideMemory));
  channel->parameter = parameter;
  channel->command = kNone;
}

// ---------------------------------------------------------------------------------------------
// Orders and patterns

const KSSPattern* PatternOf(const KSSModule* module, int32_t number) {
  if (number < 0 || number >= module->patternCount || module->patterns == nullptr) return nullptr;
  return &module->patterns[number];
}

const uint8_t* PatternEnd(const KSSModule* module) {
  const KSSPattern* pattern = PatternOf(module, module->currentPattern);
  if (pattern == nullptr || pattern->packedData == nullptr) return nullptr;
  return pattern->packedData + std::max(pattern->packedLength, 0);
}

int32_t OrderAt(const KSSModule* module, int32_t index) {
  // Running off the order list ends the song like the marker does.
  if (index < 0 || index >= module->orderCount || module->orders == nullptr) return kOrderEnd;
  return module->orders[index];
}

// Reads packed bytes without ever passing the pattern's data.
struct PackedReader {
  const uint8_t* at;
  const uint8_t* end;
  bool Next(int32_t* value) {
    if (at == nullptr || at >= end) return false;
    *value = *at++;
    return true;
  }
};

struct PackedEntry {
  int32_t channel;  // 0..63, or kNone for a channel byte beyond the 64 channels
  int32_t note, instrument, volume, command, parameter;  // kNone where the entry has none
};

// Reads one entry and updates its channel's unpacking memory. Returns false at the row's end
// (the zero byte is consumed) and when the data runs out.
bool ReadEntry(KSSModule* module, PackedReader* reader, PackedEntry* entry) {
  int32_t k = 0;
  if (!reader->Next(&k) || k == 0) return false;
  const int32_t number = k & 0x7F;
  // Channel bytes above 64 name no channel: their entry is read with an empty memory of its own
  // and dropped, so the bytes after it are still found.
  static KSSChannel scratch;
  if (number > 64) scratch = KSSChannel{};
  KSSChannel* channel = number > 64 ? &scratch : &module->channels[(number - 1) & 63];
  entry->channel = number > 64 ? kNone : static_cast<int32_t>(channel - module->channels);
  entry->note = entry->instrument = entry->volume = entry->command = entry->parameter = kNone;
  int32_t mask = channel->lastMask;
  if ((k & 0x80) && !reader->Next(&mask)) return false;
  channel->lastMask = mask;
  int32_t value = 0;
  if (mask & 0x01) {
    if (!reader->Next(&value)) return false;
    channel->lastNote = value;
  }
  if (mask & 0x02) {
    if (!reader->Next(&value)) return false;
    channel->lastInstrument = value - 1;  // 0 becomes -1: none
  }
  if (mask & 0x04) {
    if (!reader->Next(&value)) return false;
    channel->lastVolumeColumn = value;
  }
  if (mask & 0x08) {
    int32_t parameter = 0;
    if (!reader->Next(&value) || !reader->Next(&parameter)) return false;
    channel->lastCommand = value;
    channel->lastParameter = parameter;
  }
  if (mask & 0x11) entry->note = channel->lastNote;
  if (mask & 0x22) entry->instrument = channel->lastInstrument;
  if (mask & 0x44) entry->volume = channel->lastVolumeColumn;
  if (mask & 0x88) {
    entry->command = channel->lastCommand;
    entry->parameter = channel->lastParameter;
  }
  return true;
}

void SkipRows(KSSModule* module, int32_t rows) {
  PackedReader reader{module->rowData, PatternEnd(module)};
  PackedEntry entry;
  for (int32_t row = 0; row < rows && reader.at != nullptr && reader.at < reader.end; ++row) {
    while (ReadEntry(module, &reader, &entry)) {
    }
  }
  module->rowData = reader.at;
}

void EnterPattern(KSSModule* module) {
  const KSSPattern* pattern = PatternOf(module, module->currentPattern);
  module->patternRows = pattern != nullptr ? pattern->rows : kEmptyPatternRows;
  module->rowData = pattern != nullptr ? pattern->packedData : nullptr;
  // A break or jump to a row the pattern does not have starts it at its first row.
  if (module->currentRow < 0 || module->currentRow >= module->patternRows) module->currentRow = 0;
  SkipRows(module, module->currentRow);
  module->nextOrder = module->currentOrder + 1;
  module->nextRow = 0;
}

// Returns false when the order list names the end of the song.
bool EnterNextPattern(KSSModule* module) {
  int32_t order = module->nextOrder;
  module->currentRow = module->nextRow;
  while (OrderAt(module, order) == kOrderSkip) ++order;
  // The application polls the order from its own thread without the lock.
  std::atomic_ref<int32_t>(module->currentOrder).store(order, std::memory_order_relaxed);
  module->currentPattern = OrderAt(module, order);
  if (module->currentPattern == kOrderEnd) return false;
  EnterPattern(module);
  return true;
}

// Returns true when a new row begins on this tick.
bool CountTick(KSSModule* module) {
  ++module->currentTick;
  if (module->currentTick != 0) {
    if (static_cast<uint32_t>(module->currentTick) < static_cast<uint32_t>(module->speed))
      return false;
    if (module->tickDelay > 0) {
      --module->tickDelay;
      return false;
    }
  }
  ++module->currentRow;
  module->currentTick = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Rows

// Portamento with a note: a sounding voice keeps its sample and glides to the note instead.
void TakePortamentoTarget(KSSChannel* channel, PackedEntry* e) {
  KSSVoice* voice = channel->voice;
  if (e->instrument != kNone) {
    if (voice->sample != nullptr) voice->noteVolume = voice->sample->defaultVolume;
    e->instrument = kNone;
  }
  // Note-off and note-cut keep their meaning; only real notes become targets.
  if (e->note >= 0 && e->note < 120) {
    if (voice->instrument != nullptr) {
      channel->portamentoTarget = voice->instrument->keyboard[e->note].frequency;
    }
    e->note = kNone;
  }
}

void HandlePortamentoEntry(KSSChannel* channel, PackedEntry* e) {
  if (e->command == kCommandG) {
    if (channel->voice == nullptr) {
      if (e->parameter != 0) channel->portamentoSpeed = e->parameter;
      e->command = kNone;
    } else {
      TakePortamentoTarget(channel, e);
    }
  }
  if (e->volume >= 193 && e->volume <= 202) {
    if (channel->voice == nullptr) {
      if (e->volume != 193) channel->portamentoSpeed = PortamentoSpeedOfColumn(e->volume - 193);
      e->volume = kNone;
    } else {
      TakePortamentoTarget(channel, e);
    }
  }
}

int32_t EffectiveExtendedParameter(const KSSChannel* channel, int32_t parameter) {
  return parameter != 0 ? parameter : channel->extendedMemory;
}

void StartNote(MixerState* state, KSSModule* module, KSSChannel* channel, int32_t note,
               int32_t instrumentNumber);

void PlayEntry(MixerState* state, KSSModule* module, const PackedEntry& read) {
  KSSChannel* channel = &module->channels[read.channel];
  PackedEntry e = read;
  HandlePortamentoEntry(channel, &e);
  const bool noteDelay = e.command == kCommandS &&
                         (EffectiveExtendedParameter(channel, e.parameter) >> 4) == 0xD;
  if (noteDelay) {
    channel->delayedNote = e.note;
    channel->delayedInstrument = e.instrument;
    channel->delayedVolume = e.volume;
  } else {
    StartNote(state, module, channel, e.note, e.instrument);
    ApplyVolumeColumn(state, channel, e.volume);
  }
  ApplyEffect(state, module, channel, e.command, e.parameter);
}

void ReadRow(MixerState* state, KSSModule* module) {
  for (KSSChannel& channel : module->channels) channel.volumeRoutine = channel.effectRoutine = 0;
  PackedReader reader{module->rowData, PatternEnd(module)};
  PackedEntry entry;
  while (ReadEntry(module, &reader, &entry)) {
    if (entry.channel != kNone) PlayEntry(state, module, entry);
  }
  module->rowData = reader.at;
}

// ---------------------------------------------------------------------------------------------
// Notes

void CopyEnvelope(KSSVoiceEnvelope* to, const KSSEnvelope& from) {
  to->flags = from.flags;
  to->sustainStartTick = from.sustainStartTick;
  to->sustainEndTick = from.sustainEndTick;
  to->loopStartTick = from.loopStartTick;
  to->loopEndTick = from.loopEndTick;
  to->lastTick = from.lastTick;
  to->position = 0;
  to->value = 256;
  to->values = from.values;
}

void RestartEnvelope(KSSVoiceEnvelope* envelope) {
  envelope->position = 0;
  envelope->value = 256;
}

// The running draw from the random table that note starts take their random volume and pan
// from: the same set-up replays the same draws.
int32_t NextRandom(MixerState* state) {
  const int32_t value = state->tables->random[state->randomIndex];
  state->randomIndex = (state->randomIndex + 1) & (kRandomTableLength - 1);
  return value;
}

// The volume and pan a note takes from its instrument and keyboard entry.
void SetNoteVolumeAndPan(MixerState* state, const KSSModule* module, const KSSChannel* channel,
                         KSSVoice* voice, const KSSInstrument& instrument,
                         const KSSSample& sample, int32_t note) {
  const int32_t r1 = NextRandom(state);
  voice->baseVolume = ((instrument.globalVolume + ((r1 * instrument.randomVolume) >> 15)) *
                       sample.globalVolume * module->activeMixVolume) >> 12;
  voice->noteVolume = sample.defaultVolume;
  const int32_t r2 = NextRandom(state);
  voice->panOffset = (((note - instrument.pitchPanCentre) * instrument.pitchPanSeparation) >> 3) +
                     ((r2 * instrument.randomPan) >> 15);
  if (!(instrument.defaultPan & 0x80)) {
    voice->pan = instrument.defaultPan;
  } else if (sample.defaultPan & 0x80) {
    voice->pan = sample.defaultPan - 128;
  } else {
    voice->pan = channel->pan;
  }
}

// An instrument without a note on a sounding channel: volume, pan and envelopes start again,
// the sample plays on.
void RestartWithoutSample(MixerState* state, const KSSModule* module, const KSSChannel* channel,
                          KSSVoice* voice, const KSSInstrument& instrument,
                          const KSSSample& sample, int32_t note) {
  voice->state = 1;
  voice->releaseFlags = 0;
  SetNoteVolumeAndPan(state, module, channel, voice, instrument, sample, note);
  voice->fadeLevel = 1024;
  RestartEnvelope(&voice->volumeEnvelope);
  RestartEnvelope(&voice->panEnvelope);
  RestartEnvelope(&voice->pitchEnvelope);
}

void ApplyNewNoteAction(KSSVoice* voice) {
  switch (voice->newNoteAction) {
    case 0: FreeVoice(voice); break;
    case 1: voice->state = 2; break;
    case 2: voice->state = 2; voice->releaseFlags |= 1; break;
    case 3: voice->state = 2; voice->releaseFlags |= 2; break;
    default: break;
  }
}

bool IsDuplicate(const KSSVoice* voice, int32_t note, const KSSInstrument* instrument,
                 const KSSSample* sample) {
  switch (voice->duplicateCheckType) {
    case 1: return voice->note == note;
    case 2: return voice->sample == sample;
    case 3: return voice->instrument == instrument;
    default: return false;
  }
}

void ApplyDuplicateCheck(KSSChannel* channel, int32_t note, const KSSInstrument* instrument,
                         const KSSSample* sample) {
  KSSVoice* voice = channel->voice;
  if (voice == nullptr || voice->state == 0 || !IsDuplicate(voice, note, instrument, sample))
    return;
  switch (voice->duplicateCheckAction) {
    case 0: FreeVoice(voice); break;
    case 1: voice->state = 2; voice->releaseFlags |= 1; break;
    case 2: voice->state = 2; voice->releaseFlags |= 2; break;
    default: break;
  }
}

void ResetChannelModulation(KSSChannel* channel) {
  channel->tremorOff = channel->tremorCount = channel->arpeggioStep = 0;
  channel->retriggerCount = channel->panbrelloCount = 0;
  channel->vibratoSpeed = channel->vibratoDepth = channel->vibratoPosition = 0;
  channel->tremoloSpeed = channel->tremoloDepth = channel->tremoloPosition = 0;
  channel->panbrelloSpeed = channel->panbrelloDepth = channel->panbrelloPosition = 0;
}

void SetUpNoteVoice(MixerState* state, const KSSModule* module, KSSChannel* channel,
                    KSSVoice* voice, KSSInstrument* instrument, const KSSKeyboardEntry& key,
                    int32_t note) {
  KSSSample* sample = key.sample;
  channel->voice = voice;
  voice->channel = channel;
  ResetChannelModulation(channel);
  voice->state = 1;
  voice->releaseFlags = 0;
  voice->instrument = instrument;
  voice->sample = sample;
  voice->note = note;
  voice->silentTicks = voice->age = 0;
  SetNoteVolumeAndPan(state, module, channel, voice, *instrument, *sample, note);
  voice->frequency = key.frequency;
  voice->fadeLevel = 1024;
  voice->fadeOut = instrument->fadeOut;
  voice->newNoteAction = instrument->newNoteAction;
  voice->duplicateCheckType = instrument->duplicateCheckType;
  voice->duplicateCheckAction = instrument->duplicateCheckAction;
  CopyEnvelope(&voice->volumeEnvelope, instrument->volumeEnvelope);
  CopyEnvelope(&voice->panEnvelope, instrument->panEnvelope);
  CopyEnvelope(&voice->pitchEnvelope, instrument->pitchEnvelope);
  voice->sampleFlags = sample->flags;
  voice->sampleLength = sample->length;
  voice->sampleData = sample->data;
  voice->loopStart = sample->loopStart;
  voice->loopEnd = sample->loopEnd;
  voice->sustainStart = sample->sustainStart;
  voice->sustainEnd = sample->sustainEnd;
  voice->fileC5Speed = sample->fileC5Speed;
  voice->position = 0;
  voice->direction = 0;
  voice->vibratoSpeed = sample->vibratoSpeed;
  voice->vibratoDepth = sample->vibratoDepth;
  voice->vibratoRate = sample->vibratoRate;
  voice->vibratoType = sample->vibratoType;
  voice->vibratoPosition = voice->vibratoCurrentDepth = voice->vibratoSweep = 0;
}

void StartNote(MixerState* state, KSSModule* module, KSSChannel* channel, int32_t note,
               int32_t instrumentNumber) {
  if (note == kNone && instrumentNumber == kNone) return;
  const bool instrumentOnly = note == kNone;
  if (instrumentOnly) note = channel->lastNote;
  const bool restore = instrumentNumber == kNone;
  int32_t restoreVolume = channel->rememberedVolume;
  int32_t restorePan = channel->rememberedPan;
  if (restore) {
    instrumentNumber = channel->lastInstrument;
    if (channel->voice != nullptr) {
      restoreVolume = channel->voice->noteVolume;
      restorePan = channel->voice->pan;
    }
  }
  KSSVoice* current = ActiveVoice(channel);
  if (note == kNoteOff) {
    if (current != nullptr) current->releaseFlags |= 1;
    return;
  }
  if (note == kNoteCut) {
    if (current != nullptr) FreeVoice(current);
    return;
  }
  if (note < 0 || note >= 120 || instrumentNumber < 0 ||
      instrumentNumber >= module->instrumentCount) {
    return;
  }
  KSSInstrument* instrument = &module->instruments[instrumentNumber];
  const KSSKeyboardEntry& key = instrument->keyboard[note];
  if (key.sample == nullptr) return;
  if (instrumentOnly && current != nullptr) {
    RestartWithoutSample(state, module, channel, current, *instrument, *key.sample, note);
    return;
  }
  if (current != nullptr) ApplyNewNoteAction(current);
  ApplyDuplicateCheck(channel, note, instrument, key.sample);
  KSSVoice* voice = AllocateVoice(module, true);
  if (voice == nullptr) return;
  SetUpNoteVoice(state, module, channel, voice, instrument, key, note);
  if (restore) {
    ApplyVolumeColumn(state, channel, restoreVolume);
    ApplyVolumeColumn(state, channel, 128 + restorePan);
  }
}

// The note, instrument and volume column an SDy held back, on the tick its count ran out.
void StartDelayedNote(MixerState* state, KSSModule* module, KSSChannel* channel) {
  StartNote(state, module, channel, channel->delayedNote, channel->delayedInstrument);
  ApplyVolumeColumn(state, channel, channel->delayedVolume);
  if (KSSVoice* voice = channel->voice) {
    voice->volumeModifier = voice->panModifier = voice->pitchModifier =
        voice->frequencyModifier = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Ticks

int32_t VoicesToVisit(const KSSModule* module) {
  return std::clamp(module->voicesInUse, 0, module->voiceCount);
}

void ClearModifiers(KSSModule* module, int32_t voices) {
  for (int32_t i = 0; i < voices; ++i) {
    KSSVoice& voice = module->voices[i];
    voice.volumeModifier = voice.panModifier = voice.pitchModifier = voice.frequencyModifier = 0;
  }
}

// Advance (once per tick, before anything else in the tick): counters, orders, and the row on
// tick 0.
void AdvancePlayer(MixerState* state, KSSModule* module) {
  bool restarted = false;
  while (CountTick(module)) {
    if (module->patternRows != -1 && module->currentRow < module->patternRows) break;
    if (EnterNextPattern(module)) break;
    if (restarted) {  // an order list with nothing to play would restart for ever
      state->playFlags.fetch_and(~uint32_t{kPlaying});
      return;
    }
    ResetForPlay(state, module);
    ++state->songRestarts;
    restarted = true;
  }
  if (module->currentTick == 0) ReadRow(state, module);
}

}  // namespace

void ResetForPlay(MixerState* state, KSSModule* module) {
  state->module = module;
  module->globalVolume = module->initialGlobalVolume;
  module->activeMixVolume = module->mixVolume;
  module->speed = module->initialSpeed;
  module->tempo = module->initialTempo;
  module->patternRows = -1;
  module->currentTick = -1;
  module->nextOrder = 0;
  module->nextRow = 0;
  for (int32_t i = 0; i < module->voiceCount && module->voices != nullptr; ++i) {
    module->voices[i].state = 0;
    module->voices[i].channel = nullptr;
  }
  for (KSSChannel& channel : module->channels) ResetChannel(&channel);
  DisableFeedback(state);
  SetLowPassCutoff(state, 1000);
  DisableLowPass(state);
  SetHighPassCutoff(state, 1000);
  DisableHighPass(state);
  state->playFlags.fetch_or(kPlaying);
}

void PlayTick(MixerState* state, KSSModule* module) {
  AdvancePlayer(state, module);
  ClearModifiers(module, VoicesToVisit(module));
  for (KSSChannel& channel : module->channels) {
    // Most channels have no routine on most ticks: those are not worth a call.
    if (channel.volumeRoutine == 0 && channel.effectRoutine == 0) continue;
    if (RunChannelRoutines(state, module, &channel)) StartDelayedNote(state, module, &channel);
  }
}

int32_t PlayModule(MixerState* state, KSSModule* module) {
  if (module == nullptr) return 0;
  std::lock_guard<PlatformLock> hold(state->lock);
  if (state->tables == nullptr) return 0;  // NextRandom and the filters need the set-up
  ResetForPlay(state, module);
  state->songRestarts = 0;
  return 1;
}

int32_t StopModule(MixerState* state) {
  std::lock_guard<PlatformLock> hold(state->lock);
  state->playFlags.fetch_and(~uint32_t{kPlaying});
  return 1;
}

}  // namespace kss
