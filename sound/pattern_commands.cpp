// The layer under the player: the volume column and the effect commands A..Z, what each does
// when its row is read, and the per-tick routines they leave in the channel, which the player
// runs on every tick of the row (the row's first included). Slides that must act only on the
// later ticks take one step the other way when read, which the first tick's run cancels. They
// act on voices, filters and tables below; they never start a note themselves: a note delay
// that has run out tells the player, which starts the held-back note.
#include "sound/pattern_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sound/filters.h"
#include "sound/it_format.h"
#include "sound/voices.h"

namespace kss {
namespace {

// Stored in a channel's command and volumeCommand when the row has none. It cannot be 0, because 0
// is the first volume column command.
constexpr int32_t kNone = -1;

// Per-tick routines, held in KSSChannel::volumeRoutine and ::effectRoutine. Each runs with the
// parameter stored beside it (`volumeParameter`, `parameter`): the value in force after memory.
enum Routine : int32_t {
  kNoRoutine = 0,
  kColumnVolumeUp,        // volume column c: + parameter
  kColumnVolumeDown,      // volume column d: - parameter
  kVolumeUp,              // D, parameter x0
  kVolumeDown,            // D, parameter 0y
  kVibratoVolumeUp,       // K
  kVibratoVolumeDown,
  kPortamentoVolumeUp,    // L
  kPortamentoVolumeDown,
  kPitchDown,             // E, volume column e: SlideTable entry of the parameter
  kPitchUp,               // F, volume column f
  kPortamento,            // G, volume column g, fine L
  kVibrato,               // H, U, fine K: coarse or fine as the row's H or U chose
  kColumnVibrato,         // volume column h: always coarse, whatever U does on its row
  kTremor,                // I
  kArpeggio,              // J
  kChannelVolumeUp,       // N
  kChannelVolumeDown,
  kPanLeft,               // P
  kPanRight,
  kRetrigger,             // Q
  kTremolo,               // R
  kTempoUp,               // T
  kTempoDown,
  kGlobalVolumeUp,        // W
  kGlobalVolumeDown,
  kPanbrello,             // Y
  kCutoffDown,            // S1y
  kCutoffUp,              // S2y
  kNoteCut,               // SCy
  kNoteDelay,             // SDy
};

int32_t High(int32_t xy) { return (xy >> 4) & 15; }
int32_t Low(int32_t xy) { return xy & 15; }

// A non-zero parameter replaces the memory; 0 takes what it holds.
int32_t Remember(int32_t* memory, int32_t xy) {
  if (xy != 0) *memory = xy;
  return *memory;
}

// Memories kept per nibble: only the non-zero nibbles replace theirs.
int32_t RememberNibbles(int32_t* memory, int32_t xy) {
  // With 0x48 in memory, parameter 0x03 gives 0x43: the depth changes and the speed stays.
  if (High(xy) != 0) *memory = (*memory & 0x0F) | (xy & 0xF0);
  if (Low(xy) != 0) *memory = (*memory & 0xF0) | Low(xy);
  return *memory;
}

// f + f x e / 4096 with an arithmetic shift; kept within int32 so long upward slides saturate.
int32_t StepFrequency(int32_t f, int32_t e) {
  // The product needs 64 bits, and the shift rounds down for either sign, so opposite steps need
  // not cancel. 44100 with e = 15 goes to 44261, and e = -15 from there ends at 44098.
  const int64_t stepped = f + ((int64_t{f} * e) >> 12);
  return static_cast<int32_t>(std::min<int64_t>(stepped, std::numeric_limits<int32_t>::max()));
}

// ---------------------------------------------------------------------------------------------
// Shared pieces

// What a volume slide xy does when read; returns the routine for its sliding forms (`up` for
// x0, `down` for 0y), `fine` for its fine forms, none when both nibbles are set and neither
// is 15.
int32_t StartVolumeSlide(int32_t* value, int32_t xy, int32_t up, int32_t down, int32_t fine) {
  // The step back is left unclamped on purpose. Volume 2 with slide 0x40 becomes -2 here, and the
  // first run of the routine brings it back to 2; clamping to 0 would make that 4. The routines
  // clamp after adding, so the value is in range again once the first tick has run.
  const int32_t x = High(xy), y = Low(xy);
  if (y == 0) {
    // 0xF0 takes no step back, so its slide of 15 already counts on the first tick. 0x0F below
    // does the same downwards.
    if (x != 15) *value -= x;
    return up;
  }
  if (x == 0) {
    if (y != 15) *value += y;
    return down;
  }
  // This test comes before the one for x, so 0xFF is a fine slide up by 15.
  if (y == 15) {
    *value = std::min(*value + x, 64);
    // K and L pass their vibrato or portamento routine as `fine`, so that part goes on while the
    // volume moves just once. D and N pass none.
    return fine;
  }
  if (x == 15) {
    *value = std::max(*value - y, 0);
    return fine;
  }
  // A parameter such as 0x23 leaves the value alone, and for K and L it also means no vibrato or
  // portamento on the row.
  return kNoRoutine;
}

void SlideUp(int32_t* value, int32_t amount, int32_t top) {
  *value = std::min(*value + amount, top);
}
void SlideDown(int32_t* value, int32_t amount, int32_t bottom) {
  *value = std::max(*value - amount, bottom);
}

// The pitch slide of E (down) or F (up) with p after memory; installs its routine in `slot`.
void StartPitchSlide(MixerState* state, KSSVoice* voice, int32_t p, bool down, int32_t* slot,
                     int32_t* slotParameter) {
  // The slide table has two halves: entry p is the step up, entry 256 + p the step down for the
  // same parameter.
  const int32_t* slide = state->tables->slide;
  // A fine slide steps in its own direction right here and installs no routine, so nothing repeats
  // it on the ticks.
  if (p >= 0xE0) {  // fine and extra fine: once
    voice->frequency = StepFrequency(voice->frequency, down ? slide[256 + p] : slide[p]);
    return;
  }
  // The coarse form uses the opposite half of the table, as the step back that the routine's first
  // run takes up again.
  voice->frequency = StepFrequency(voice->frequency, down ? slide[p] : slide[256 + p]);
  *slot = down ? kPitchDown : kPitchUp;
  *slotParameter = p;
}

// The step back is skipped when the voice is already at the target: the two steps would not
// cancel (table rounding), and the first tick would sound off the note.
void StartPortamento(MixerState* state, KSSChannel* channel, KSSVoice* voice) {
  // The mask keeps the index inside one half of the table, which is split like the slide table: s
  // steps up, 256 + s steps down.
  const int32_t s = channel->portamentoSpeed & 255;
  // The direction is settled here and kept in the channel; PortamentoStep reads it on each tick
  // and does not compare again.
  channel->portamentoUp = voice->frequency < channel->portamentoTarget ? 1 : 0;
  if (voice->frequency == channel->portamentoTarget) return;
  const int32_t* table = state->tables->portamento;
  voice->frequency =
      StepFrequency(voice->frequency, channel->portamentoUp ? table[256 + s] : table[s]);
}

// Moves one step towards the target and stops exactly on it. With target 44100, a step from 44000
// to 44161 is cut to 44100, and later ticks return early because the two are equal. A voice that
// is already past the target in the stored direction is put on it as well.
void PortamentoStep(MixerState* state, KSSChannel* channel) {
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr || voice->frequency == channel->portamentoTarget) return;
  const int32_t s = channel->portamentoSpeed & 255;
  const int32_t* table = state->tables->portamento;
  if (channel->portamentoUp) {
    voice->frequency =
        std::min(StepFrequency(voice->frequency, table[s]), channel->portamentoTarget);
  } else {
    voice->frequency =
        std::max(StepFrequency(voice->frequency, table[256 + s]), channel->portamentoTarget);
  }
}

// The coarse vibrato (H, volume column h) takes 4 x the depth nibble, the fine one (U) the
// nibble itself.
void VibratoStep(MixerState* state, KSSChannel* channel, bool fine) {
  // Speed and depth come from the vibrato memory and not from the routine's parameter, because
  // under K that parameter holds the volume slide.
  const int32_t speed = High(channel->vibratoMemory), depth = Low(channel->vibratoMemory);
  channel->vibratoSpeed = 4 * speed;
  channel->vibratoDepth = fine ? depth : 4 * depth;
  KSSVoice* voice = ActiveVoice(channel);
  // Speed 0 means no vibrato at all, not a waveform held at its current point.
  if (voice == nullptr || channel->vibratoSpeed == 0) return;
  // The position wraps at 256. Speed nibble 4 advances it by 16 a tick, so one cycle lasts 16
  // ticks.
  channel->vibratoPosition = (channel->vibratoPosition + channel->vibratoSpeed) & 255;
  const int32_t* waveform = state->tables->waveform[channel->vibratoWaveform & 3];
  const int32_t wave = waveform[channel->vibratoPosition];
  // Added, not assigned: when the volume column and the effect both run a vibrato on a tick, both
  // offsets count and the position moves twice. A wave value of 16384 at depth 32 adds 16.
  voice->pitchModifier += (wave * channel->vibratoDepth) >> 15;
}

// The filter belongs to the mixer state, so a slide on one channel changes it for the others too;
// the channel only chooses between low-pass and high-pass. Table entries 0 to 15 step up, 16 to 31
// step down.
void SlideCutoff(MixerState* state, const KSSChannel* channel, int32_t y, bool up) {
  const Filter filter = channel->filterSelect == 1 ? kHighPass : kLowPass;
  const int64_t k = (filter == kLowPass ? state->lowPass : state->highPass).cutoff;
  const int64_t ratio = state->tables->cutoffSlide[up ? y : 16 + y];
  // The extra 1 keeps low cutoffs moving when the scaled step truncates to nothing: k = 10 with
  // ratio 100 gives 1000 >> 12 = 0, so the cutoff goes to 11 and does not stick at 10.
  const int64_t next = k + ((ratio * k) >> 12) + (up ? 1 : -1);
  SetFilterCutoff(state, filter, static_cast<int32_t>(next));
}

void CutNote(KSSChannel* channel) {
  if (KSSVoice* voice = ActiveVoice(channel)) FreeVoice(voice);
}

// ---------------------------------------------------------------------------------------------
// Per-tick routines

void RunTremor(KSSChannel* channel, int32_t xy) {
  // Alternates x sounding ticks with y silent ones; 0x21 gives two on, one off. The phase and its
  // count live in the channel and CommandI does not reset them, so the pattern runs on across
  // rows.
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr) return;
  if (!channel->tremorOff) {
    // The count is raised before the test, so a nibble of 0 lasts one tick, just as 1 does.
    if (++channel->tremorCount >= High(xy)) {
      channel->tremorOff = 1;
      channel->tremorCount = 0;
    }
    return;
  }
  // This replaces the modifier with the exact negative of the note volume. noteVolume itself is
  // untouched, so the level, including any slide made meanwhile, is still there when the sound
  // returns.
  voice->volumeModifier = -voice->noteVolume;
  if (++channel->tremorCount >= Low(xy)) {
    channel->tremorOff = 0;
    channel->tremorCount = 0;
  }
}

void RunArpeggio(MixerState* state, KSSChannel* channel, int32_t xy) {
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr) return;
  // Cycles over three ticks: the plain note, then the high nibble's interval, then the low
  // nibble's. Table entries are ratios with 4096 as 1, and the modifier is the difference from the
  // plain frequency: an entry of 6144 at 22050 gives 33075 - 22050 = 11025.
  const int64_t f = voice->frequency;
  const int32_t* arpeggio = state->tables->arpeggio;
  switch (channel->arpeggioStep) {
    case 1:
      voice->frequencyModifier = static_cast<int32_t>(((arpeggio[High(xy)] * f) >> 12) - f);
      channel->arpeggioStep = 2;
      break;
    case 2:
      voice->frequencyModifier = static_cast<int32_t>(((arpeggio[Low(xy)] * f) >> 12) - f);
      channel->arpeggioStep = 0;
      break;
    // The plain tick sets no modifier. The step is kept between rows, so after a row of four ticks
    // the next one starts on the high nibble.
    default:
      channel->arpeggioStep = 1;
      break;
  }
}

// Results may leave 0..64, and the caller clamps them: 48 with x = 15 gives 96, which ends as 64.
// Division truncates, so x = 6 turns 64 into 42. 0 and 8 keep the volume.
int32_t RetriggeredVolume(int32_t v, int32_t x) {
  switch (x) {
    case 1: return v - 1;
    case 2: return v - 2;
    case 3: return v - 4;
    case 4: return v - 8;
    case 5: return v - 16;
    case 6: return v * 2 / 3;
    case 7: return v >> 1;
    case 9: return v + 1;
    case 10: return v + 2;
    case 11: return v + 4;
    case 12: return v + 8;
    case 13: return v + 16;
    case 14: return (v * 3) >> 1;
    case 15: return v * 2;
    default: return v;
  }
}

void RunRetrigger(KSSChannel* channel, int32_t xy) {
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr) return;
  // At the count or beyond, so a memory that shrinks mid-way never stalls it.
  if (++channel->retriggerCount < Low(xy)) return;
  // The count starts again only when the note does, not at a new row, so intervals longer than a
  // row work. A low nibble of 0 retriggers on each tick, as 1 does.
  channel->retriggerCount = 0;
  // The same voice restarts from the beginning of its sample, running forwards; no new voice is
  // taken, so its envelopes and frequency carry on.
  voice->position = 0;
  voice->direction = 0;
  voice->noteVolume = std::clamp(RetriggeredVolume(voice->noteVolume, High(xy)), 0, 64);
}

void RunTremolo(MixerState* state, KSSChannel* channel, int32_t xy) {
  // Unlike the vibrato, the tremolo reads its own parameter, which already holds the remembered
  // nibbles. The speed is scaled by 4, the depth is not.
  channel->tremoloSpeed = 4 * High(xy);
  channel->tremoloDepth = Low(xy);
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr || channel->tremoloSpeed == 0) return;
  channel->tremoloPosition = (channel->tremoloPosition + channel->tremoloSpeed) & 255;
  const int32_t* waveform = state->tables->waveform[channel->tremoloWaveform & 3];
  const int32_t wave = waveform[channel->tremoloPosition];
  // The modifier moves the volume around noteVolume without changing it, so the tremolo leaves no
  // trace in the note once it ends.
  voice->volumeModifier += (wave * channel->tremoloDepth) >> 15;
}

void RunPanbrello(MixerState* state, KSSChannel* channel, int32_t xy) {
  channel->panbrelloSpeed = High(xy);
  channel->panbrelloDepth = Low(xy);
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr || channel->panbrelloSpeed == 0) return;
  // Waveforms 0 to 2 advance by the speed on each tick. Waveform 3 is stepped through one entry at
  // a time, each held for as many ticks as the speed: speed 4 moves the others 4 entries a tick,
  // but this one a single entry every 4 ticks.
  const int32_t waveform = channel->panbrelloWaveform & 3;
  if (waveform < 3) {
    channel->panbrelloPosition = (channel->panbrelloPosition + channel->panbrelloSpeed) & 255;
  } else if (++channel->panbrelloCount >= channel->panbrelloSpeed) {
    // At the speed or beyond, so a speed that drops mid-way never freezes the random pan.
    channel->panbrelloPosition = (channel->panbrelloPosition + 1) & 255;
    channel->panbrelloCount = 0;
  }
  const int32_t wave = state->tables->waveform[waveform][channel->panbrelloPosition];
  voice->panModifier += (wave * channel->panbrelloDepth) >> 15;
}

void RunPitchDown(MixerState* state, KSSChannel* channel, int32_t p) {
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr) return;
  voice->frequency = StepFrequency(voice->frequency, state->tables->slide[256 + p]);
  // A voice that has slid down to nothing is given back. Because StepFrequency rounds down, each
  // step with a negative entry takes off at least 1, so a long slide does get here.
  if (voice->frequency <= 0) FreeVoice(voice);
}

void RunPitchUp(MixerState* state, KSSChannel* channel, int32_t p) {
  if (KSSVoice* voice = ActiveVoice(channel)) {
    voice->frequency = StepFrequency(voice->frequency, state->tables->slide[p]);
  }
}

// Slides the voice's note volume (D, K, L and the volume column c, d).
void RunNoteVolumeSlide(KSSChannel* channel, int32_t amount) {
  if (KSSVoice* voice = ActiveVoice(channel)) {
    // Clamping after the addition also brings a value that the step back pushed outside 0..64 into
    // range again.
    voice->noteVolume = std::clamp(voice->noteVolume + amount, 0, 64);
  }
}

void RunPanSlide(KSSChannel* channel, int32_t amount) {
  if (KSSVoice* voice = ActiveVoice(channel)) voice->pan = std::clamp(voice->pan + amount, 0, 64);
}

// Returns true when an SDy note delay has run out: the held-back note is due now.
bool RunRoutine(MixerState* state, KSSModule* module, KSSChannel* channel, int32_t* slot,
                int32_t p) {
  // `slot` is the channel field the routine was read from, so the two routines that end by
  // themselves, note cut and note delay, can clear the right one. `p` is the full parameter; each
  // case takes the nibble it needs.
  bool noteDue = false;
  switch (*slot) {
    case kColumnVolumeUp: RunNoteVolumeSlide(channel, p); break;
    case kColumnVolumeDown: RunNoteVolumeSlide(channel, -p); break;
    case kVolumeUp: RunNoteVolumeSlide(channel, High(p)); break;
    case kVolumeDown: RunNoteVolumeSlide(channel, -Low(p)); break;
    case kVibratoVolumeUp:
      RunNoteVolumeSlide(channel, High(p));
      VibratoStep(state, channel, channel->fineVibrato);
      break;
    case kVibratoVolumeDown:
      RunNoteVolumeSlide(channel, -Low(p));
      VibratoStep(state, channel, channel->fineVibrato);
      break;
    case kPortamentoVolumeUp:
      RunNoteVolumeSlide(channel, High(p));
      PortamentoStep(state, channel);
      break;
    case kPortamentoVolumeDown:
      RunNoteVolumeSlide(channel, -Low(p));
      PortamentoStep(state, channel);
      break;
    case kPitchDown: RunPitchDown(state, channel, p); break;
    case kPitchUp: RunPitchUp(state, channel, p); break;
    case kPortamento: PortamentoStep(state, channel); break;
    case kVibrato: VibratoStep(state, channel, channel->fineVibrato); break;
    case kColumnVibrato: VibratoStep(state, channel, false); break;
    case kTremor: RunTremor(channel, p); break;
    case kArpeggio: RunArpeggio(state, channel, p); break;
    case kChannelVolumeUp: SlideUp(&channel->volume, High(p), 64); break;
    case kChannelVolumeDown: SlideDown(&channel->volume, Low(p), 0); break;
    case kPanLeft: RunPanSlide(channel, -High(p)); break;
    case kPanRight: RunPanSlide(channel, Low(p)); break;
    case kRetrigger: RunRetrigger(channel, p); break;
    case kTremolo: RunTremolo(state, channel, p); break;
    // The parameter is still the whole byte 0x1y, so 16 comes off to leave y: 0x13 adds 3 a tick.
    // Tempo stays within 32..255.
    case kTempoUp: SlideUp(&module->tempo, p - 16, 255); break;
    case kTempoDown: SlideDown(&module->tempo, p, 32); break;
    case kGlobalVolumeUp: SlideUp(&module->globalVolume, High(p), 128); break;
    case kGlobalVolumeDown: SlideDown(&module->globalVolume, Low(p), 0); break;
    case kPanbrello: RunPanbrello(state, channel, p); break;
    case kCutoffDown: SlideCutoff(state, channel, Low(p), false); break;
    case kCutoffUp: SlideCutoff(state, channel, Low(p), true); break;
    case kNoteCut:
      // The test comes before the countdown, so y counts ticks from 0: SC0 cuts on the row's first
      // tick, SC2 on its third.
      if (channel->cutCount == 0) {
        CutNote(channel);
        *slot = kNoRoutine;
      }
      --channel->cutCount;
      break;
    case kNoteDelay:
      // Counted like the cut. The slot is cleared first, so the note is reported due once and not
      // on later ticks.
      if (channel->delayCount == 0) {
        *slot = kNoRoutine;
        noteDue = true;
      }
      --channel->delayCount;
      break;
    default: break;
  }
  return noteDue;
}

// ---------------------------------------------------------------------------------------------
// Volume column

void ColumnPitchSlide(MixerState* state, KSSChannel* channel, KSSVoice* voice, int32_t x,
                      bool down) {
  // The memory is shared with E and F. Column digits 1 to 9 store 4 to 36 and so give a coarse
  // slide, but digit 0 after an E or F of 0xE0 or more repeats that fine one.
  if (x != 0) channel->pitchSlideMemory = 4 * x;
  // Passing the volume slot lets this slide run beside whatever the effect column has installed in
  // its own.
  StartPitchSlide(state, voice, channel->pitchSlideMemory, down, &channel->volumeRoutine,
                  &channel->volumeParameter);
}

void ColumnPortamento(MixerState* state, KSSChannel* channel, KSSVoice* voice, int32_t x) {
  // This overwrites the speed G uses as its memory, so a later G00 goes on with the column's
  // speed.
  if (x != 0) channel->portamentoSpeed = PortamentoSpeedOfColumn(x);
  StartPortamento(state, channel, voice);
  channel->volumeRoutine = kPortamento;
}

void ColumnVibrato(KSSChannel* channel, int32_t x) {
  // The column can set only the depth; the speed nibble stays as the last H or U left it.
  if (x != 0) channel->vibratoMemory = (channel->vibratoMemory & 0xF0) | x;
  // A K that follows will also run the coarse vibrato, until a U sets the flag again.
  channel->fineVibrato = 0;
  channel->volumeRoutine = kColumnVibrato;
}

void ApplyColumnCommand(MixerState* state, KSSChannel* channel, KSSVoice* voice, int32_t command,
                        int32_t x) {
  channel->volumeParameter = x;
  switch (command) {
    // Commands 0 to 3 share one memory. 0 and 1 act once, here, and clamp at once because no
    // routine follows them.
    case 0: SlideUp(&voice->noteVolume, Remember(&channel->columnSlideMemory, x), 64); break;
    case 1: SlideDown(&voice->noteVolume, Remember(&channel->columnSlideMemory, x), 0); break;
    case 2:
      channel->volumeParameter = Remember(&channel->columnSlideMemory, x);
      // Unclamped like the step back in StartVolumeSlide, and for the same reason: the first run
      // must be able to undo it exactly.
      voice->noteVolume -= channel->volumeParameter;
      channel->volumeRoutine = kColumnVolumeUp;
      break;
    case 3:
      channel->volumeParameter = Remember(&channel->columnSlideMemory, x);
      voice->noteVolume += channel->volumeParameter;
      channel->volumeRoutine = kColumnVolumeDown;
      break;
    case 4: ColumnPitchSlide(state, channel, voice, x, true); break;
    case 5: ColumnPitchSlide(state, channel, voice, x, false); break;
    case 6: ColumnPortamento(state, channel, voice, x); break;
    case 7: ColumnVibrato(channel, x); break;
    default: break;
  }
  channel->volumeCommand = command;
}

// ---------------------------------------------------------------------------------------------
// Effect commands, one function each. `xy` is the row's parameter; each stores the value in
// force after memory in `parameter` for its routine.

void CommandA(MixerState*, KSSModule* module, KSSChannel*, int32_t xy) { module->speed = xy; }

void CommandB(MixerState*, KSSModule* module, KSSChannel*, int32_t xy) {
  // An order beyond the list is ignored and the song goes on in sequence.
  if (xy < module->orderCount) {
    module->nextOrder = xy;
    // B, C and the pattern loop all leave -1 here together with their new position. B sets only
    // the order and C only the row, so both on one row combine: B05 with C10 asks for order 5, row
    // 16.
    module->patternRows = -1;
  }
}

void CommandC(MixerState*, KSSModule* module, KSSChannel*, int32_t xy) {
  module->nextRow = xy;
  module->patternRows = -1;
}

void CommandD(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  // The memory is updated before the voice is looked for, so a D on a channel without a voice
  // still counts for a later D00. The other commands with a memory keep this order too. D, K and L
  // share this one.
  channel->parameter = Remember(&channel->volumeSlideMemory, xy);
  if (KSSVoice* voice = ActiveVoice(channel)) {
    channel->effectRoutine =
        StartVolumeSlide(&voice->noteVolume, channel->parameter, kVolumeUp, kVolumeDown,
                         kNoRoutine);
  }
}

void CommandE(MixerState* state, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = Remember(&channel->pitchSlideMemory, xy);
  if (KSSVoice* voice = ActiveVoice(channel)) {
    StartPitchSlide(state, voice, channel->parameter, true, &channel->effectRoutine,
                    &channel->parameter);
  }
}

void CommandF(MixerState* state, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = Remember(&channel->pitchSlideMemory, xy);
  if (KSSVoice* voice = ActiveVoice(channel)) {
    StartPitchSlide(state, voice, channel->parameter, false, &channel->effectRoutine,
                    &channel->parameter);
  }
}

void CommandG(MixerState* state, KSSModule*, KSSChannel* channel, int32_t xy) {
  // The portamento speed is itself the memory, shared with L and the volume column, so G00 repeats
  // whichever speed was set last.
  channel->parameter = Remember(&channel->portamentoSpeed, xy);
  if (KSSVoice* voice = ActiveVoice(channel)) {
    StartPortamento(state, channel, voice);
    channel->effectRoutine = kPortamento;
  }
}

void CommandH(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = RememberNibbles(&channel->vibratoMemory, xy);
  channel->fineVibrato = 0;
  // Installed even without an active voice; VibratoStep checks for one on each tick.
  channel->effectRoutine = kVibrato;
}

void CommandI(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = RememberNibbles(&channel->tremorMemory, xy);
  if (ActiveVoice(channel)) channel->effectRoutine = kTremor;
}

void CommandJ(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  // One memory for the whole byte: J30 sets the second interval to 0 and does not keep the old
  // nibble, as I, R and Y would.
  channel->parameter = Remember(&channel->arpeggioMemory, xy);
  if (ActiveVoice(channel)) channel->effectRoutine = kArpeggio;
}

void CommandK(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = Remember(&channel->volumeSlideMemory, xy);
  if (KSSVoice* voice = ActiveVoice(channel)) {
    // The parameter is only the volume slide; the vibrato goes on with the speed, depth and coarse
    // or fine choice already in the channel. A fine slide leaves the plain vibrato routine
    // running.
    channel->effectRoutine = StartVolumeSlide(&voice->noteVolume, channel->parameter,
                                              kVibratoVolumeUp, kVibratoVolumeDown, kVibrato);
  }
}

void CommandL(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = Remember(&channel->volumeSlideMemory, xy);
  if (KSSVoice* voice = ActiveVoice(channel)) {
    // Only the volume takes a step back here. StartPortamento is not called, so the portamento
    // uses the speed, target and direction already in the channel and moves on the first tick as
    // well.
    channel->effectRoutine = StartVolumeSlide(&voice->noteVolume, channel->parameter,
                                              kPortamentoVolumeUp, kPortamentoVolumeDown,
                                              kPortamento);
  }
}

void CommandM(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  // Values above 64 are ignored, not cut down to 64.
  if (xy <= 64) channel->volume = xy;
}

void CommandN(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = Remember(&channel->channelVolumeSlideMemory, xy);
  // Works on the channel's volume and so needs no voice; notes that start later are affected as
  // well.
  channel->effectRoutine = StartVolumeSlide(&channel->volume, channel->parameter,
                                            kChannelVolumeUp, kChannelVolumeDown, kNoRoutine);
}

void CommandO(MixerState* state, KSSModule*, KSSChannel* channel, int32_t xy) {
  // O fills bits 8 to 15 and SAy bits 16 to 19, and each leaves the other's part alone: SA1 with
  // O80 gives 0x18000, or 98304. O00 reuses what is there.
  if (xy != 0) channel->sampleOffset = (channel->sampleOffset & ~0xFF00) | (xy << 8);
  KSSVoice* voice = ActiveVoice(channel);
  // The offset applies only to a voice of age 0, so an O on a row without a new note does not make
  // a sounding one jump. An offset at or beyond the sample's end is ignored, and the note plays
  // from its start.
  if (voice == nullptr || channel->sampleOffset >= voice->sampleLength || voice->age != 0) return;
  int64_t offset = channel->sampleOffset;
  // Where the file's own rate is known, the offset is scaled from it to the mixing rate: 32768 at
  // 22050 becomes 65536 when mixing at 44100. The product can pass 32 bits, hence int64_t.
  if (voice->fileC5Speed > 0) offset = offset * state->rate / voice->fileC5Speed;
  // The position is fixed point with the whole sample index in the upper 32 bits.
  voice->position = offset << 32;
}

void CommandP(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = Remember(&channel->panSlideMemory, xy);
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr) return;
  const int32_t x = High(channel->parameter), y = Low(channel->parameter);
  if (y == 0) {
    // No step back is taken, so pan slides move on the first tick as well. In the fine forms
    // below, xF goes left and Fy right, each once; two other non-zero nibbles do nothing.
    channel->effectRoutine = kPanLeft;
  } else if (x == 0) {
    channel->effectRoutine = kPanRight;
  } else if (y == 15) {
    SlideDown(&voice->pan, x, 0);
  } else if (x == 15) {
    SlideUp(&voice->pan, y, 64);
  }
}

void CommandQ(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = Remember(&channel->retriggerMemory, xy);
  if (ActiveVoice(channel)) channel->effectRoutine = kRetrigger;
}

void CommandR(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = RememberNibbles(&channel->tremoloMemory, xy);
  if (ActiveVoice(channel)) channel->effectRoutine = kTremolo;
}

void FilterCommand(MixerState* state, KSSChannel* channel, int32_t y) {
  static constexpr int32_t kCutoffs[8] = {10, 30, 100, 300, 1000, 5000, 15000, 44100};
  // Each channel remembers which of the two shared filters its S0y commands address, so S02 or S03
  // has to come before a switch or cutoff meant for the other one.
  const Filter selected = channel->filterSelect == 1 ? kHighPass : kLowPass;
  switch (y) {
    case 2: channel->filterSelect = 0; break;
    case 3: channel->filterSelect = 1; break;
    case 4: SwitchFilter(state, selected, false); break;
    case 5: SwitchFilter(state, selected, true); break;
    case 6: DisableFeedback(state); break;
    case 7: EnableFeedback(state); break;
    default:
      // 8 to 15 pick a fixed cutoff from the table: S0B takes entry 3, which is 300. 0 and 1 have
      // no effect.
      if (y >= 8) SetFilterCutoff(state, selected, kCutoffs[y - 8]);
      break;
  }
}

void PastNoteCommand(KSSModule* module, KSSChannel* channel, int32_t y) {
  // Clamped so the loop stays inside the voice array whatever the counter holds.
  const int32_t voices = std::clamp(module->voicesInUse, 0, module->voiceCount);
  for (int32_t i = 0; i < voices; ++i) {
    KSSVoice* voice = &module->voices[i];
    // State 2 together with this channel's pointer limits the command to the channel's own earlier
    // notes; voices in other states and those of other channels are left alone.
    if (voice->state != 2 || voice->channel != channel) continue;
    if (y == 0) FreeVoice(voice);
    // The flags are set one bit at a time, so S71 followed by S72 leaves both set.
    if (y == 1) voice->releaseFlags |= 1;
    if (y == 2) voice->releaseFlags |= 2;
  }
}

void VoiceSwitchCommand(KSSChannel* channel, int32_t y) {
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr) return;
  // Changes only the voice that is sounding: 3 to 6 become action 0 to 3, and the instrument keeps
  // its own setting for later notes.
  if (y >= 3 && y <= 6) voice->newNoteAction = y - 3;
  KSSVoiceEnvelope* envelopes[3] = {&voice->volumeEnvelope, &voice->panEnvelope,
                                    &voice->pitchEnvelope};
  if (y >= 7 && y <= 12) {
    // 7 to 12 are three off/on pairs. For y = 10, 3 / 2 = 1 picks the pan envelope and the
    // remainder 1 turns it on; y = 7 turns the volume envelope off.
    KSSVoiceEnvelope* envelope = envelopes[(y - 7) / 2];
    envelope->flags = ((y - 7) % 2) ? (envelope->flags | 1) : (envelope->flags & ~1);
  }
}

void PatternLoopCommand(KSSModule* module, KSSChannel* channel, int32_t y) {
  if (y == 0) {
    // SB0 only marks the start of the loop, per channel, so channels can loop independently.
    channel->loopOrder = module->currentOrder;
    channel->loopRow = module->currentRow;
    return;
  }
  // A count of 0 means that no loop is under way. With y = 2 it starts at 3 and drops to 2 and 1,
  // jumping back each time, then to 0: two jumps, so the section plays three times.
  if (channel->loopCount == 0) channel->loopCount = y + 1;
  if (--channel->loopCount == 0) {  // done: a later loop starts after this row
    // The new start is the row after this one, or row 0 of the next order when this is the last
    // row. Without the move, a later SBy with no SB0 of its own would jump back into the finished
    // loop.
    const bool lastRow = module->currentRow + 1 == module->patternRows;
    channel->loopOrder = lastRow ? module->currentOrder + 1 : module->currentOrder;
    channel->loopRow = lastRow ? 0 : module->currentRow + 1;
    return;
  }
  module->nextOrder = channel->loopOrder;
  module->nextRow = channel->loopRow;
  module->patternRows = -1;
}

void CommandS(MixerState* state, KSSModule* module, KSSChannel* channel, int32_t xy) {
  // The memory holds both nibbles, so S00 repeats the last extended command whole, sub-command
  // included.
  channel->parameter = Remember(&channel->extendedMemory, xy);
  const int32_t y = Low(channel->parameter);
  KSSVoice* voice = ActiveVoice(channel);
  switch (High(channel->parameter)) {
    case 0x0: FilterCommand(state, channel, y); break;
    case 0x1:
      SlideCutoff(state, channel, y, true);
      // The cutoff has just gone up one step, and the routine brings it down from the first tick
      // on. S2y mirrors this.
      channel->effectRoutine = kCutoffDown;
      break;
    case 0x2:
      SlideCutoff(state, channel, y, false);
      channel->effectRoutine = kCutoffUp;
      break;
    // Only the four waveforms exist in the tables; a larger y leaves the current one in place.
    case 0x3: if (y < 4) channel->vibratoWaveform = y; break;
    case 0x4: if (y < 4) channel->tremoloWaveform = y; break;
    case 0x5: if (y < 4) channel->panbrelloWaveform = y; break;
    case 0x6: module->tickDelay = y; break;
    case 0x7:
      if (y <= 2) {
        PastNoteCommand(module, channel, y);
      } else {
        VoiceSwitchCommand(channel, y);
      }
      break;
    // Spreads 0..15 over the pan range: 0 gives 2, 8 gives 34, 15 gives 62.
    case 0x8: if (voice != nullptr) voice->pan = 4 * y + 2; break;
    case 0xA: channel->sampleOffset = (channel->sampleOffset & ~0xF0000) | (y << 16); break;
    case 0xB: PatternLoopCommand(module, channel, y); break;
    case 0xC:
      channel->cutCount = y;
      channel->effectRoutine = kNoteCut;
      break;
    case 0xD:
      channel->delayCount = y;
      channel->effectRoutine = kNoteDelay;
      break;
    // SEy counts in rows, so it is turned into ticks: SE2 at speed 6 stores 12. S6y writes the
    // same field in ticks, and the later of the two replaces the earlier.
    case 0xE: module->tickDelay = y * module->speed; break;
    default: break;
  }
}

void CommandT(MixerState*, KSSModule* module, KSSChannel* channel, int32_t xy) {
  // From 0x20 up the value is the tempo itself and does not touch the slide memory, so T00 repeats
  // the last slide and not the last tempo.
  if (xy >= 0x20) {
    module->tempo = xy;
    return;
  }
  const int32_t m = channel->parameter = Remember(&channel->tempoSlideMemory, xy);
  if (m >= 0x10) {
    // The step back for the first tick: T13 at tempo 125 goes to 122, the first run restores 125,
    // and each further tick adds 3.
    module->tempo -= m - 16;
    channel->effectRoutine = kTempoUp;
  } else {
    module->tempo += m;
    channel->effectRoutine = kTempoDown;
  }
}

void CommandU(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = RememberNibbles(&channel->vibratoMemory, xy);
  // The flag outlives the row, so a K after a U keeps the fine depth until an H or a column
  // vibrato clears it.
  channel->fineVibrato = 1;
  channel->effectRoutine = kVibrato;
}

void CommandV(MixerState*, KSSModule* module, KSSChannel*, int32_t xy) {
  // As with M, a value out of range is ignored, not clamped.
  if (xy <= 128) module->globalVolume = xy;
}

void CommandW(MixerState*, KSSModule* module, KSSChannel* channel, int32_t xy) {
  channel->parameter = Remember(&channel->globalVolumeSlideMemory, xy);
  const int32_t x = High(channel->parameter), y = Low(channel->parameter);
  if (y == 0) {
    // Like P, this takes no step back, so the slide counts on each tick, the first included. The
    // fine forms act once, here.
    channel->effectRoutine = kGlobalVolumeUp;
  } else if (x == 0) {
    channel->effectRoutine = kGlobalVolumeDown;
  } else if (y == 15) {
    SlideUp(&module->globalVolume, x, 128);
  } else if (x == 15) {
    SlideDown(&module->globalVolume, y, 0);
  }
}

void CommandX(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  // Maps 0..255 to 0..64 with rounding: 128 gives 32 and 255 gives 64. Only the sounding voice is
  // changed; the channel's pan stays.
  if (KSSVoice* voice = ActiveVoice(channel)) voice->pan = (xy + 2) >> 2;
}

void CommandY(MixerState*, KSSModule*, KSSChannel* channel, int32_t xy) {
  channel->parameter = RememberNibbles(&channel->panbrelloMemory, xy);
  if (ActiveVoice(channel)) channel->effectRoutine = kPanbrello;
}

}  // namespace

int32_t PortamentoSpeedOfColumn(int32_t x) {
  static constexpr int32_t kSpeeds[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};
  // Clamped because the function is also visible outside, where x need not be a single column
  // digit.
  return kSpeeds[std::clamp(x, 0, 9)];
}

void ApplyVolumeColumn(MixerState* state, KSSChannel* channel, int32_t value) {
  // Cleared before any return, so an empty column or a missing voice also ends what the previous
  // row had installed.
  channel->volumeCommand = kNone;
  channel->volumeRoutine = kNoRoutine;
  KSSVoice* voice = ActiveVoice(channel);
  if (voice == nullptr || value < 0) return;
  if (value <= 64) {
    voice->noteVolume = value;
  } else if (value <= 124) {
    // 65 to 124 are six blocks of ten, one per command with its digit: 87 gives 22, so command 2
    // with x = 2.
    ApplyColumnCommand(state, channel, voice, (value - 65) / 10, (value - 65) % 10);
  } else if (value >= 128 && value <= 192) {
    voice->panOffset = 0;
    // A pan in the column is also stored in the channel, unlike X and S8y, and it drops the
    // voice's pan offset.
    voice->pan = channel->pan = value - 128;
  } else if (value >= 193 && value <= 212) {
    // 193 to 202 are command 6 and 203 to 212 command 7, with one digit formula for both: 205
    // gives 12 % 10 = 2. Values between the ranges do nothing.
    ApplyColumnCommand(state, channel, voice, value <= 202 ? 6 : 7, (value - 193) % 10);
  }
}

void ApplyEffect(MixerState* state, KSSModule* module, KSSChannel* channel, int32_t command,
                 int32_t parameter) {
  if (command < kCommandA || command > kCommandZ) {
    // A row without a valid command also stops the effect routine, so per-tick effects last only
    // as long as rows keep asking for them.
    channel->command = kNone;
    channel->effectRoutine = kNoRoutine;
    return;
  }
  // The raw value is stored first; commands with a memory then overwrite it with the value in
  // force.
  channel->parameter = parameter;
  switch (command) {
    case kCommandA: CommandA(state, module, channel, parameter); break;
    case kCommandB: CommandB(state, module, channel, parameter); break;
    case kCommandC: CommandC(state, module, channel, parameter); break;
    case kCommandD: CommandD(state, module, channel, parameter); break;
    case kCommandE: CommandE(state, module, channel, parameter); break;
    case kCommandF: CommandF(state, module, channel, parameter); break;
    case kCommandG: CommandG(state, module, channel, parameter); break;
    case kCommandH: CommandH(state, module, channel, parameter); break;
    case kCommandI: CommandI(state, module, channel, parameter); break;
    case kCommandJ: CommandJ(state, module, channel, parameter); break;
    case kCommandK: CommandK(state, module, channel, parameter); break;
    case kCommandL: CommandL(state, module, channel, parameter); break;
    case kCommandM: CommandM(state, module, channel, parameter); break;
    case kCommandN: CommandN(state, module, channel, parameter); break;
    case kCommandO: CommandO(state, module, channel, parameter); break;
    case kCommandP: CommandP(state, module, channel, parameter); break;
    case kCommandQ: CommandQ(state, module, channel, parameter); break;
    case kCommandR: CommandR(state, module, channel, parameter); break;
    case kCommandS: CommandS(state, module, channel, parameter); break;
    case kCommandT: CommandT(state, module, channel, parameter); break;
    case kCommandU: CommandU(state, module, channel, parameter); break;
    case kCommandV: CommandV(state, module, channel, parameter); break;
    case kCommandW: CommandW(state, module, channel, parameter); break;
    case kCommandX: CommandX(state, module, channel, parameter); break;
    case kCommandY: CommandY(state, module, channel, parameter); break;
    default: break;  // Z does nothing
  }
  channel->command = command;
}

bool RunChannelRoutines(MixerState* state, KSSModule* module, KSSChannel* channel) {
  bool noteDue = false;
  // The volume column runs first, so an effect such as tremor or retrigger works on the note
  // volume after the column's slide for this tick.
  if (channel->volumeRoutine != kNoRoutine) {
    noteDue = RunRoutine(state, module, channel, &channel->volumeRoutine,
                         channel->volumeParameter);
  }
  if (channel->effectRoutine != kNoRoutine) {
    // The call stands left of the || so that it runs even when noteDue is already true; the other
    // way round, the effect's tick could be skipped.
    noteDue = RunRoutine(state, module, channel, &channel->effectRoutine, channel->parameter) ||
              noteDue;
  }
  return noteDue;
}

}  // namespace kss
