// Constants of the module format that more than one part of the sound system reads: the song
// header's flags, the order list's markers, the rows of a pattern the file leaves out, the
// command numbers, the pattern notes that are no pitch, and the sample flags (which the loader
// keeps in KSSSample::flags and voices carry as sampleFlags).
#pragma once

#include <cstdint>

// Song header flags.
inline constexpr int32_t kFlagInstruments = 1 << 2;
inline constexpr int32_t kFlagLinearSlides = 1 << 3;
inline constexpr int32_t kFlagOldEffects = 1 << 4;

// Order list entries that name no pattern.
inline constexpr uint8_t kOrderSkip = 254;
inline constexpr uint8_t kOrderEnd = 255;

// Rows of a pattern the song header lists but the file does not store.
inline constexpr int32_t kEmptyPatternRows = 64;

// Pattern command numbers: the letters A..Z are 1..26; anything else is no command.
inline constexpr int32_t kCommandA = 1;
inline constexpr int32_t kCommandB = 2;
inline constexpr int32_t kCommandC = 3;
inline constexpr int32_t kCommandD = 4;
inline constexpr int32_t kCommandE = 5;
inline constexpr int32_t kCommandF = 6;
inline constexpr int32_t kCommandG = 7;
inline constexpr int32_t kCommandH = 8;
inline constexpr int32_t kCommandI = 9;
inline constexpr int32_t kCommandJ = 10;
inline constexpr int32_t kCommandK = 11;
inline constexpr int32_t kCommandL = 12;
inline constexpr int32_t kCommandM = 13;
inline constexpr int32_t kCommandN = 14;
inline constexpr int32_t kCommandO = 15;
inline constexpr int32_t kCommandP = 16;
inline constexpr int32_t kCommandQ = 17;
inline constexpr int32_t kCommandR = 18;
inline constexpr int32_t kCommandS = 19;
inline constexpr int32_t kCommandT = 20;
inline constexpr int32_t kCommandU = 21;
inline constexpr int32_t kCommandV = 22;
inline constexpr int32_t kCommandW = 23;
inline constexpr int32_t kCommandX = 24;
inline constexpr int32_t kCommandY = 25;
inline constexpr int32_t kCommandZ = 26;

// Pattern notes above the last pitch.
inline constexpr int32_t kNoteCut = 254;
inline constexpr int32_t kNoteOff = 255;

// Sample flags.
inline constexpr int32_t kSampleFlag16Bit = 1 << 1;
inline constexpr int32_t kSampleFlagCompressed = 1 << 3;
inline constexpr int32_t kSampleFlagLoop = 1 << 4;
inline constexpr int32_t kSampleFlagSustainLoop = 1 << 5;
inline constexpr int32_t kSampleFlagPingPongLoop = 1 << 6;
inline constexpr int32_t kSampleFlagPingPongSustain = 1 << 7;
