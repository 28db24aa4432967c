// Sample synthesis for the music tool: single-cycle waves, noise and drums, in integer
// arithmetic only, so that the same recipe gives the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace itcompose {

enum class Wave { kPulse, kTriangle, kSaw, kNoise, kKick, kSnare };

struct Recipe {
  Wave wave = Wave::kPulse;
  int amplitude = 100;   // peak, 1..127
  int cycle = 64;        // samples per period of the periodic waves
  int width = 50;        // pulse: percent of the period spent high, 1..99
  int steps = 0;         // triangle: levels per half period (0 = smooth)
  int length = 0;        // noise and drums: samples
  int seed = 1;          // noise: generator seed, never 0
  bool highpass = false; // noise: first difference, for a brighter hiss
  int fromHz = 0;        // kick and snare tone: starting pitch
  int toHz = 0;          // kick and snare tone: final pitch
  int bend = 2;          // power of the pitch fall, 1..6 (higher = faster drop)
  int decay = 2;         // power of the amplitude fall over the length, 0..8
  int noiseDecay = 4;    // snare: power of the noise fall
  int noisePercent = 50; // snare: share of noise against tone, 0..100
  int rate = 22050;      // drums: sample rate in Hz
};

// The sample values, -128..127.
std::vector<int16_t> Synthesise(const Recipe& recipe);

// The C-5 rate at which one period of `cycle` samples sounds middle C (261.6256 Hz).
uint32_t CycleC5Speed(int cycle);

// Parses a wave name ("pulse", "triangle", "saw", "noise", "kick", "snare").
bool ParseWave(const std::string& name, Wave& wave);

}  // namespace itcompose
