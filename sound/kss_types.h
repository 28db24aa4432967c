// KSS records: a loaded Impulse Tracker module with its playback state, its channels and the
// mixer's voices. The loader fills the static parts, the player and the mixer the rest.
// All numeric fields are 32-bit signed unless said otherwise; pointers own what they point to
// unless said otherwise. Records are created zero-filled.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Instrument side

// An envelope expanded tick by tick at load time.
struct KSSEnvelope {
  int32_t flags;  // bit 0 on, bit 1 loop, bit 2 sustain loop
  int32_t sustainStartTick;
  int32_t sustainEndTick;
  int32_t loopStartTick;
  int32_t loopEndTick;
  int32_t lastTick;
  int8_t* values;  // lastTick + 1 values: volume 0..64, pan and pitch -32..32
};

struct KSSSample {
  int32_t globalVolume;   // 0..64
  int32_t defaultVolume;  // 0..64, the note volume a new note starts with
  int32_t defaultPan;     // 0..64, bit 7 set = use it
  int32_t flags;          // bit 1 16-bit, 4 loop, 5 sustain loop, 6 ping-pong loop,
                          // 7 ping-pong sustain
  int32_t c5Speed;        // Hz of note C-5
  int32_t length;         // in samples
  void* data;             // signed 8-bit or signed 16-bit little-endian values, length of them
  // Samples, end exclusive. While a loop's flag is set, the loader guarantees
  // 0 <= start < end <= length; it switches off a loop that does not fit the sample.
  int32_t loopStart, loopEnd;
  int32_t sustainStart, sustainEnd;
  int32_t vibratoSpeed, vibratoDepth, vibratoRate, vibratoType;  // automatic vibrato
  int32_t fileC5Speed;  // -1, or the file's C-5 rate when resampled at load time
};

struct KSSKeyboardEntry {
  KSSSample* sample;  // not owned; null = empty entry
  int32_t frequency;  // Hz
};

struct KSSInstrument {
  int32_t globalVolume;        // 0..128
  int32_t randomVolume;        // random volume swing
  int32_t fadeOut;             // taken from the voice's fade level (0..1024) each tick while fading
  int32_t defaultPan;          // 0..64, bit 7 set = do not use
  int32_t randomPan;           // random pan swing
  int32_t pitchPanSeparation;  // -32..32
  int32_t pitchPanCentre;      // note 0..119
  int32_t newNoteAction;       // 0 cut, 1 continue, 2 note off, 3 note fade
  int32_t duplicateCheckType;  // 0 off, 1 note, 2 sample, 3 instrument
  int32_t duplicateCheckAction;  // 0 cut, 1 note off, 2 note fade
  KSSEnvelope volumeEnvelope, panEnvelope, pitchEnvelope;
  KSSKeyboardEntry keyboard[120];
};

// A pattern as stored in the file: channel byte, optional mask, note, instrument, volume
// column, command and parameter; a zero byte ends a row.
struct KSSPattern {
  int32_t rows;
  uint8_t* packedData;
  int32_t packedLength;  // bytes of packedData; reading never goes past it
};

// ---------------------------------------------------------------------------------------------
// Playback side

struct KSSChannel;

// The envelope state of a voice: a copy of the instrument's envelope plus where it stands.
struct KSSVoiceEnvelope {
  int32_t flags;
  int32_t sustainStartTick, sustainEndTick;
  int32_t loopStartTick, loopEndTick;
  int32_t lastTick;
  int32_t position;
  int32_t value;  // 256 = envelope not running
  const int8_t* values;  // not owned: the instrument's
};

struct KSSVoice {
  int32_t state;         // 0 free, 1 foreground, 2 background
  int32_t releaseFlags;  // bit 0 key off, bit 1 fading
  KSSChannel* channel;   // not owned; null for sound effects
  KSSInstrument* instrument;  // not owned
  KSSSample* sample;          // not owned
  int32_t note;               // -1 for sound effects
  int32_t silentTicks;        // consecutive ticks with finalVolume 0
  int32_t age;                // ticks since the voice started
  int32_t baseVolume;  // instrument x sample x mix volume factor, 256 at full
  int32_t panOffset;   // pitch-pan separation and random pan (sound effects: pan 0..64)
  int32_t noteVolume;  // 0..64
  int32_t pan;         // 0..64
  int32_t frequency;   // Hz, changed by slides and portamento
  int32_t volumeModifier, panModifier, pitchModifier, frequencyModifier;  // cleared each tick
  int32_t fadeLevel;  // 1024 (full) down to 0
  int32_t fadeOut;
  int32_t finalVolume;  // 0..255
  int32_t finalPan;     // 0..64
  int32_t rightGain, leftGain;  // 0..255
  int32_t newNoteAction, duplicateCheckType, duplicateCheckAction;
  KSSVoiceEnvelope volumeEnvelope, panEnvelope, pitchEnvelope;
  int32_t sampleFlags;
  int32_t sampleLength;
  const void* sampleData;  // not owned
  int32_t loopStart, loopEnd, sustainStart, sustainEnd;
  int32_t fileC5Speed;
  int64_t position;  // 32.32 fixed point: sample index and fraction
  int64_t step;      // 32.32 fixed point: source samples per output frame
  int32_t direction;  // 0 forward, 1 backward (ping-pong)
  int32_t vibratoSpeed, vibratoDepth, vibratoRate, vibratoType;
  int32_t vibratoPosition;      // 0..255
  int32_t vibratoCurrentDepth;  // depth reached so far
  int32_t vibratoSweep;         // 8-bit sweep accumulator
};

struct KSSChannel {
  KSSVoice* voice;  // the foreground voice, or null; not owned
  int32_t initialVolume, initialPan;  // from the song header; initialPan bit 7 = disabled
  int32_t volume;  // 0..64
  int32_t pan;
  int32_t lastMask, lastNote, lastInstrument, lastVolumeColumn, lastCommand, lastParameter;
  int32_t rememberedVolume, rememberedPan;
  int32_t volumeCommand, volumeParameter;
  int32_t volumeRoutine;  // a per-tick routine of the player, 0 = none
  int32_t columnSlideMemory;
  int32_t command, parameter;
  int32_t effectRoutine;  // a per-tick routine of the player, 0 = none
  int32_t volumeSlideMemory;
  int32_t pitchSlideMemory;
  int32_t portamentoSpeed;
  int32_t vibratoMemory;
  int32_t tremorMemory, arpeggioMemory, channelVolumeSlideMemory;
  int32_t sampleOffset;
  int32_t panSlideMemory, retriggerMemory, tremoloMemory, extendedMemory, tempoSlideMemory,
      globalVolumeSlideMemory, panbrelloMemory;
  int32_t portamentoTarget;  // Hz
  int32_t portamentoUp;
  int32_t fineVibrato;
  int32_t tremorOff, tremorCount;
  int32_t arpeggioStep;
  int32_t retriggerCount;
  int32_t loopOrder, loopRow, loopCount;
  int32_t cutCount;
  int32_t delayedNote, delayedInstrument, delayedVolume, delayCount;
  int32_t panbrelloCount;
  int32_t filterSelect;  // 0 low-pass, 1 high-pass
  int32_t vibratoSpeed, vibratoDepth, vibratoWaveform, vibratoPosition;
  int32_t tremoloSpeed, tremoloDepth, tremoloWaveform, tremoloPosition;
  int32_t panbrelloSpeed, panbrelloDepth, panbrelloWaveform, panbrelloPosition;
};

struct KSSModule {
  int32_t initialGlobalVolume;  // 0..128
  int32_t mixVolume;            // 0..128
  int32_t initialSpeed;
  int32_t initialTempo;
  int32_t voicesInUse;  // highest voice number (1-based) ever allocated
  int32_t globalVolume;
  int32_t activeMixVolume;
  int32_t currentOrder;  // polled by the application: read it through std::atomic_ref
  int32_t currentPattern;
  int32_t currentRow;
  int32_t currentTick;  // -1 before the first tick
  int32_t speed;        // ticks per row
  int32_t tempo;
  int32_t patternRows;  // -1: the next row enters the next pattern
  const uint8_t* rowData;  // read position in the current pattern's packed data
  int32_t nextOrder;
  int32_t nextRow;
  int32_t tickDelay;
  KSSChannel channels[64];
  KSSVoice* voices;  // voiceCount of them
  uint8_t* orders;   // orderCount entries: 254 skip, 255 end of song
  KSSPattern* patterns;
  KSSInstrument* instruments;
  KSSSample* samples;
  int32_t orderCount;
  int32_t patternCount;
  int32_t instrumentCount;
  int32_t sampleCount;
  int32_t voiceCount;  // the voice count of KSS_Init when the module was loaded
};
