// Feedback mode on a real ring: the mixer adds what the ring held one buffer length earlier,
// attenuated, so a silent song turns whatever was in the ring into an echo that halves (or
// quarters) every buffer period.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../output/hand_stream.h"  // the stream the output tests drive by hand
#include "sound/api.h"
#include "sound/kss.h"
#include "tests/support/itwriter/it_writer.h"

namespace {

// An empty song whose first row switches feedback on (S07).
std::vector<uint8_t> FeedbackSong() {
  itwriter::Module module = itwriter::TinyModule();
  module.patterns[0].Set(0, 0, {-1, 0, -1, itwriter::Command('S'), 0x07});
  return itwriter::WriteModule(module);
}

// Plays `periods` buffer lengths of a ring first filled with `start`, refilling it with KSS_Mix at
// every wake-up, and returns what was heard.
std::vector<uint8_t> PlayPeriods(const StreamGeometry& geometry, const std::vector<uint8_t>& start,
                                 int32_t periods) {
  std::vector<uint8_t> bytes(start);
  HandStream stream(bytes.data(), geometry);
  std::vector<uint8_t> heard(static_cast<size_t>(geometry.bufferBytes) * periods);
  const size_t pull = 256;
  for (size_t at = 0; at < heard.size(); at += pull) {
    stream.Pull(heard.data() + at, static_cast<int32_t>(std::min<size_t>(pull, heard.size() - at)),
                KSS_Mix);
  }
  return heard;
}

struct DecayCase {
  int32_t format, feedbackShift;
  std::vector<int32_t> levels;  // one sample value per buffer period
};

TEST(FeedbackMode, RingDecaysByTheShiftEveryBufferPeriod) {
  const DecayCase cases[] = {
      {KSS_FORMAT_16BIT_STEREO, 1, {16000, 8000, 4000, 2000, 1000, 500}},
      {KSS_FORMAT_16BIT_MONO, 2, {-16000, -4000, -1000, -250, -63, -16}},
      {KSS_FORMAT_8BIT_MONO, 1, {228, 178, 153, 140, 134, 131}},
      {KSS_FORMAT_8BIT_STEREO, 2, {28, 103, 121, 126, 127, 127}},
  };
  std::vector<uint8_t> song = FeedbackSong();
  for (const DecayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", shift " << c.feedbackShift);
    KSS_MixerPreInit(300, c.feedbackShift, 0);
    ASSERT_EQ(KSS_MixerSetup(c.format, 8000, 32), 1);
    KSSModule* module = KSS_LoadIT(song.data(), static_cast<int32_t>(song.size()), 0);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(KSS_PlayModule(module), 1);

    StreamFormat pcm = StreamFormatOf(c.format, 8000);
    StreamGeometry geometry = StreamGeometryOf(pcm, 200);
    const bool wide = pcm.bitsPerSample == 16;
    std::vector<uint8_t> start(static_cast<size_t>(geometry.bufferBytes));
    for (size_t i = 0; i < start.size(); ++i) {
      start[i] = wide ? static_cast<uint8_t>(c.levels[0] >> (8 * (i % 2)))
                      : static_cast<uint8_t>(c.levels[0]);
    }
    int32_t periods = static_cast<int32_t>(c.levels.size());
    std::vector<uint8_t> heard = PlayPeriods(geometry, start, periods);
    size_t sampleBytes = wide ? 2 : 1;
    size_t perPeriod = static_cast<size_t>(geometry.bufferBytes) / sampleBytes;
    for (int32_t period = 0; period < periods; ++period) {
      for (size_t s = 0; s < perPeriod; ++s) {
        size_t at = (period * perPeriod + s) * sampleBytes;
        int32_t value = wide ? static_cast<int16_t>(heard[at] | heard[at + 1] << 8) : heard[at];
        ASSERT_EQ(value, c.levels[period]) << "period " << period << ", sample " << s;
      }
    }
    KSS_StopModule();
    KSS_MixerRelease();
  }
}

}  // namespace
