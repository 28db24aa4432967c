// The show's module: exactly what the music tool makes of its source, a small instrument-mode
// song of compressed 8-bit samples that uses the effects the show is written for, and one
// that both an independent player and our loader take without complaint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "sound/api.h"
#include "sound/it_loader.h"
#include "sound/kss.h"
#include "tests/support/itwriter/it_writer.h"
#include "tests/support/reference/openmpt.h"
#include "tools/itcompose/song_text.h"

namespace {

// Binary mode keeps line-end translation from changing the bytes. A file that cannot be opened
// gives an empty string and no error, so callers have to check for that.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> CommittedModule() {
  const std::string bytes = ReadFile(SONG_MODULE);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Compiles the song source afresh for each caller. The check is an EXPECT because a fatal ASSERT
// cannot be used in a function that returns a value; after a compose error the test is marked
// failed but goes on with the song as it was left.
itwriter::Module ComposedSong() {
  itwriter::Module song;
  itcompose::ComposeError error;
  EXPECT_TRUE(itcompose::ComposeSong(ReadFile(SONG_SOURCE), song, error))
      << "line " << error.line << ": " << error.message;
  return song;
}

// Reads a little-endian 16-bit field: bytes 14 02 give 0x214. There is no bounds check, so the
// caller must first make sure that the file reaches past at + 1.
uint32_t Read16(const std::vector<uint8_t>& file, size_t at) {
  return file[at] | file[at + 1] << 8;
}

TEST(Music, CommittedModuleIsExactlyWhatTheToolMakesOfTheSource) {
  const std::vector<uint8_t> committed = CommittedModule();
  ASSERT_FALSE(committed.empty()) << SONG_MODULE;
  // Compared as one truth value, so that a mismatch prints the rebuild command instead of bytes.
  // It also requires the writer to give the same bytes for the same song every time.
  EXPECT_TRUE(itwriter::WriteModule(ComposedSong()) == committed)
      << "rebuild it: cmake --build build --target music";
}

TEST(Music, ModuleIsASmallInstrumentSongOfCompressedEightBitSamples) {
  const std::vector<uint8_t> file = CommittedModule();
  // Fatal, because the header reads below would run past the end of a shorter file.
  ASSERT_GE(file.size(), 0xC0u);
  EXPECT_LT(file.size(), 32u * 1024);
  EXPECT_GE(Read16(file, 0x28), 0x214u);  // created with
  EXPECT_EQ(0x214u, Read16(file, 0x2A));  // compatible with
  const uint32_t flags = Read16(file, 0x2C);
  // All three flags are masked but only two expected, so old effects must be off. Other flag bits
  // are left free.
  EXPECT_EQ(itwriter::kFlagInstruments | itwriter::kFlagLinearSlides,
            flags & (itwriter::kFlagInstruments | itwriter::kFlagLinearSlides |
                     itwriter::kFlagOldEffects));
  // The remaining checks look at the composed song, not the file. They speak for the file too
  // because the test above requires the two to match byte for byte.
  const itwriter::Module song = ComposedSong();
  EXPECT_EQ(255, song.orders.back());
  EXPECT_FALSE(song.instruments.empty());
  for (const itwriter::Sample& sample : song.samples) {
    EXPECT_FALSE(sample.sixteenBit) << sample.name;
    EXPECT_TRUE(sample.compressed) << sample.name;
    EXPECT_FALSE(sample.data.empty()) << sample.name;
  }
}

// Which commands and volume-column values the patterns use, and what the instruments do.
struct Features {
  bool arpeggio = false, vibrato = false, noteOff = false;
  bool echoOn = false, echoOff = false, cutoffSet = false, slideDown = false, slideUp = false;
  bool filterOn = false, filterOff = false;
  bool volumeEnvelope = false, pitchEnvelope = false, sustainLoop = false, newNoteAction = false;
};

// Collects by OR over all patterns and instruments, so a single use anywhere sets a flag and
// nothing clears it again.
Features FeaturesOf(const itwriter::Module& song) {
  Features f;
  for (const itwriter::Pattern& pattern : song.patterns) {
    for (const itwriter::Cell& cell : pattern.cells) {
      const itwriter::Entry& e = cell.entry;
      // The parameter's two hex digits: 0x1F splits into x = 1 and y = 15.
      const uint8_t x = e.parameter >> 4, y = e.parameter & 15;
      f.noteOff |= e.note == itwriter::kNoteOff;
      // Arpeggio and vibrato count only with a parameter of their own; a zero one brings no new
      // values.
      f.arpeggio |= e.command == itwriter::Command('J') && e.parameter != 0;
      f.vibrato |= e.command == itwriter::Command('H') && e.parameter != 0;
      // Everything below is a kind of S command, so checks for other commands have to stay above
      // this line.
      if (e.command != itwriter::Command('S')) continue;
      f.echoOn |= e.parameter == 0x07;
      f.echoOff |= e.parameter == 0x06;
      f.filterOn |= e.parameter == 0x05;
      f.filterOff |= e.parameter == 0x04;
      // Covers 0x08 to 0x0F. The switches 0x04 to 0x07 share the zero high digit, and the lower
      // limit of 8 keeps them from counting as a cutoff.
      f.cutoffSet |= x == 0 && y >= 8;
      f.slideDown |= x == 1;
      f.slideUp |= x == 2;
    }
  }
  for (const itwriter::Instrument& instrument : song.instruments) {
    f.volumeEnvelope |= (instrument.volumeEnvelope.flags & itwriter::kEnvelopeOn) != 0;
    f.pitchEnvelope |= (instrument.pitchEnvelope.flags & itwriter::kEnvelopeOn) != 0;
    f.sustainLoop |= (instrument.volumeEnvelope.flags & itwriter::kEnvelopeSustain) != 0;
    // Zero cuts the old note when a new one starts on its channel. Any other action can let it
    // sound on, which is how a song comes to use more voices than it has channels.
    f.newNoteAction |= instrument.newNoteAction != 0;
  }
  return f;
}

TEST(Music, SongUsesTheEffectsItIsWrittenFor) {
  const Features f = FeaturesOf(ComposedSong());
  EXPECT_TRUE(f.arpeggio);
  EXPECT_TRUE(f.vibrato);
  EXPECT_TRUE(f.noteOff);
  EXPECT_TRUE(f.volumeEnvelope);
  EXPECT_TRUE(f.pitchEnvelope);
  EXPECT_TRUE(f.sustainLoop);
  EXPECT_TRUE(f.newNoteAction);
  EXPECT_TRUE(f.cutoffSet);
  EXPECT_TRUE(f.filterOn);
  EXPECT_TRUE(f.filterOff);
  EXPECT_TRUE(f.slideDown);
  EXPECT_TRUE(f.slideUp);
  EXPECT_TRUE(f.echoOn);
  EXPECT_TRUE(f.echoOff);
}

std::string Lowercase(std::string text) {
  // The lambda takes an unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char above 127 may become.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(Music, OpenmptPlaysOnePassOf45To60SecondsWithoutComplaint) {
  if (!reference::OpenmptAvailable()) GTEST_SKIP() << "openmpt123 is not installed";
  const reference::OpenmptRun run = reference::RenderWithOpenmpt(CommittedModule(), "dtchip02");
  ASSERT_EQ(0, run.exitCode) << run.report;
  // Searching the lowercased report for "warn" finds "Warning" and "WARN" alike.
  EXPECT_EQ(std::string::npos, Lowercase(run.report).find("warn")) << run.report;
  EXPECT_EQ(std::string::npos, Lowercase(run.report).find("error")) << run.report;
  EXPECT_EQ("it (Impulse Tracker 2.14)", reference::ReportField(run.report, "Type"));
  const double seconds =
      reference::DurationSeconds(reference::ReportField(run.report, "Duration"));
  EXPECT_GE(seconds, 45.0);
  EXPECT_LE(seconds, 60.0);
  // The frames vector counts single values, two per stereo frame. The tolerance is 882 values, or
  // 10 ms, between the reported duration and what was rendered.
  EXPECT_NEAR(seconds * 44100 * 2, static_cast<double>(run.frames.size()), 2 * 44100 * 0.01);
  const int16_t loudest = *std::max_element(run.frames.begin(), run.frames.end());
  EXPECT_GT(loudest, 4000);
}

TEST(Music, OurLoaderTakesItWithCodeZero) {
  const std::vector<uint8_t> file = CommittedModule();
  const itwriter::Module song = ComposedSong();
  KSSModule* module = KSS_LoadIT(file.data(), static_cast<int32_t>(file.size()), 0);
  ASSERT_NE(nullptr, module);
  EXPECT_EQ(0, KSS_LastError);
  // The order count includes the closing 255, since the composed list it is compared with ends in
  // that marker.
  EXPECT_EQ(static_cast<int32_t>(song.orders.size()), module->orderCount);
  EXPECT_EQ(static_cast<int32_t>(song.patterns.size()), module->patternCount);
  EXPECT_EQ(static_cast<int32_t>(song.instruments.size()), module->instrumentCount);
  EXPECT_EQ(static_cast<int32_t>(song.samples.size()), module->sampleCount);
  for (int32_t i = 0; i < module->sampleCount; ++i) {
    const std::vector<int16_t>& expected = song.samples[i].data;
    const int8_t* data = static_cast<const int8_t*>(module->samples[i].data);
    // Fatal, because the comparison below reads as many loaded samples as the composed song has.
    ASSERT_EQ(static_cast<int32_t>(expected.size()), module->samples[i].length);
    // Compares by value across types: the composed song keeps its 8-bit samples in 16-bit
    // integers. As the file stores them compressed, this also checks the loader's unpacking.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data)) << song.samples[i].name;
  }
  const KSSKeyboardEntry& middleC = module->instruments[0].keyboard[60];
  ASSERT_NE(nullptr, middleC.sample);
  EXPECT_EQ(middleC.sample->c5Speed, middleC.frequency);
  ReleaseModule(module);
}

// The teletype's beep takes the first free voice. While the song never sounds on all of the
// show's 32 voices at once, a beep always finds one free and no note of the music has to give
// up its voice for it.
TEST(Music, LeavesAVoiceFreeForABeepThroughTheWholeSong) {
  // Voices are counted only between chunks, so the chunk is kept small: 64 frames are about 1.5
  // ms. In a long chunk a voice could start and end unseen.
  constexpr int32_t kVoices = 32, kRate = 44100, kChunkFrames = 64;
  KSS_MixerPreInit(300, 1, 2048);
  ASSERT_EQ(1, KSS_MixerSetup(KSS_FORMAT_16BIT_STEREO, kRate, kVoices));
  const std::vector<uint8_t> file = CommittedModule();
  KSSModule* module = KSS_LoadIT(file.data(), static_cast<int32_t>(file.size()), 0);
  ASSERT_NE(nullptr, module);
  ASSERT_EQ(1, KSS_PlayModule(module));
  // Four bytes for each 16-bit stereo frame, 256 in all; KSS_Mix is given this size in bytes, not
  // in frames.
  std::vector<uint8_t> chunk(kChunkFrames * 4);
  int32_t busiest = 0;
  double busiestAt = 0;
  // Ends after the chunk in which the song first restarts, so one whole pass is measured.
  for (int64_t frame = 0; KSS_MixerSongRestarts() == 0; frame += kChunkFrames) {
    KSS_Mix(static_cast<int32_t>(chunk.size()), chunk.data());
    int32_t sounding = 0;
    for (int32_t i = 0; i < module->voiceCount; ++i) sounding += module->voices[i].state != 0;
    // Strictly greater, so the time kept is that of the first chunk to reach the peak.
    if (sounding > busiest) {
      busiest = sounding;
      busiestAt = static_cast<double>(frame) / kRate;
    }
    // Ten minutes of sound, 26,460,000 frames, bound a loop that would otherwise never end if the
    // song did not restart.
    ASSERT_LT(frame, int64_t{kRate} * 600) << "the song never restarted";
  }
  std::printf("at most %d of %d voices sound at once (at %.2f s)\n", busiest, kVoices, busiestAt);
  // 31 voices pass and 32 fail: one must be left over at the busiest moment.
  EXPECT_LT(busiest, kVoices);
  // Mixing uses the module's voices, so the mixer is stopped before the module is released.
  KSS_MixerStop();
  ReleaseModule(module);
  KSS_MixerRelease();
}

}  // namespace
