// The streaming driver's looping buffer: its size arithmetic, playback with part-boundary
// wake-ups on the ring the Linux backend plays, and refills in one piece or two, driven by hand
// with a fake mixer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hand_stream.h"
#include "platform/audio_ring.h"
#include "sound/kss.h"
#include "sound/output/ring.h"

namespace {

struct GeometryCase {
  int32_t frequency, format, bufferMs;
  int32_t partCount, partSize, bufferBytes;
  float bufferSeconds;
};

TEST(StreamGeometry, PartsAndSizes) {
  const GeometryCase cases[] = {
      {44100, 3, 1000, 10, 17640, 176400, 1.0f},
      {22050, 2, 300, 3, 4416, 13248, 13248.0f / 44100.0f},  // 4410 rounded up to 8
      {11025, 0, 200, 2, 1104, 2208, 2208.0f / 11025.0f},
      {8000, 0, 250, 2, 1000, 2000, 0.25f},      // two parts of 125 ms
      {8000, 0, 10000, 16, 5000, 80000, 10.0f},  // at most 16 parts, of 625 ms
      {8000, 0, 200, 2, 800, 1600, 0.2f},
      // 400000 bytes a second x 10000 ms only fits unsigned.
      {100000, 3, 10000, 16, 250000, 4000000, 10.0f},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz, format " << c.format << ", "
                                    << c.bufferMs << " ms");
    StreamGeometry g = StreamGeometryOf(StreamFormatOf(c.format, c.frequency), c.bufferMs);
    EXPECT_EQ(g.partCount, c.partCount);
    EXPECT_EQ(g.partSize, c.partSize);
    EXPECT_EQ(g.bufferBytes, c.bufferBytes);
    EXPECT_FLOAT_EQ(g.bufferSeconds, c.bufferSeconds);
  }
  EXPECT_EQ(StreamGeometryOf(StreamFormatOf(0, 8000), 1000).partCount, 10);
}

TEST(StreamGeometry, PcmLayoutOfEachFormat) {
  struct {
    int32_t channels, bits, blockAlign;
    uint8_t silence;
  } expected[4] = {{1, 8, 1, 128}, {1, 16, 2, 0}, {2, 8, 2, 128}, {2, 16, 4, 0}};
  for (int32_t format = 0; format < 4; ++format) {
    StreamFormat pcm = StreamFormatOf(format, 22050);
    EXPECT_EQ(pcm.channels, expected[format].channels) << format;
    EXPECT_EQ(pcm.bitsPerSample, expected[format].bits) << format;
    EXPECT_EQ(pcm.blockAlign, expected[format].blockAlign) << format;
    EXPECT_EQ(pcm.bytesPerSecond, expected[format].blockAlign * 22050) << format;
    EXPECT_EQ(pcm.silence, expected[format].silence) << format;
  }
}

TEST(StreamParameters, RangesAreInclusive) {
  EXPECT_TRUE(StreamParametersValid(1024, 0, 200));
  EXPECT_TRUE(StreamParametersValid(100000, 3, 10000));
  EXPECT_FALSE(StreamParametersValid(1023, 0, 1000));
  EXPECT_FALSE(StreamParametersValid(100001, 0, 1000));
  EXPECT_FALSE(StreamParametersValid(44100, -1, 1000));
  EXPECT_FALSE(StreamParametersValid(44100, 4, 1000));
  EXPECT_FALSE(StreamParametersValid(44100, 0, 199));
  EXPECT_FALSE(StreamParametersValid(44100, 0, 10001));
}

// What a front end mixing without a driver is told: the driver's own buffer, or none.
TEST(StreamBuffer, IsTheDriversBufferOrNoneForRefusedParameters) {
  for (int32_t format = 0; format < 4; ++format) {
    const StreamFormat pcm = StreamFormatOf(format, 44100);
    const KSSStreamBuffer buffer = KSS_StreamBufferOf(format, 44100, 700);
    EXPECT_EQ(buffer.bytes, StreamGeometryOf(pcm, 700).bufferBytes) << format;
    EXPECT_EQ(buffer.silence, pcm.silence) << format;
  }
  EXPECT_EQ(KSS_StreamBufferOf(4, 44100, 700).bytes, 0);
  EXPECT_EQ(KSS_StreamBufferOf(0, 44100, 199).bytes, 0);
}

// A ring of 4 parts of 16 bytes.
class SmallRing : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(bytes, 128, sizeof bytes);
    PlatformResetAudioRing(&ring, bytes, 64, 16);
  }
  void PlayBytes(int32_t count) {
    std::vector<uint8_t> out(static_cast<size_t>(count));
    PlatformPlayFromAudioRing(&ring, out.data(), count);
  }

  PlatformAudioRing ring;
  uint8_t bytes[64];
};

TEST_F(SmallRing, PlaybackWrapsAndWakesOncePerBoundaryCrossed) {
  EXPECT_EQ(ring.playPosition.load(), 0);
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(i);
  uint8_t out[40];  // the longest pull below
  PlatformPlayFromAudioRing(&ring, out, 8);
  EXPECT_EQ(ring.wakeups.load(), 0u) << "still inside the first part";
  PlatformPlayFromAudioRing(&ring, out, 8);
  EXPECT_EQ(ring.wakeups.load(), 1u) << "reached the end of the first part";
  PlatformPlayFromAudioRing(&ring, out, 40);  // crosses two boundaries in one pull: one wake-up
  EXPECT_EQ(ring.wakeups.load(), 2u);
  EXPECT_EQ(ring.playPosition.load(), 56);
  PlatformPlayFromAudioRing(&ring, out, 24);  // 56..63 then 0..15
  EXPECT_EQ(ring.wakeups.load(), 3u);
  EXPECT_EQ(ring.playPosition.load(), 16);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(out[i], (56 + i) % 64) << i;
}

TEST_F(SmallRing, CursorIsRoundedDownToEightBytes) {
  PlayBytes(13);
  EXPECT_EQ(RefillCursor(ring.playPosition.load()), 8);
  PlayBytes(3);
  EXPECT_EQ(RefillCursor(ring.playPosition.load()), 16);
}

TEST_F(SmallRing, LockGivesTheTailThenTheHeadOnAWrap) {
  PlatformAudioPieces pieces{};
  PlatformLockAudioRing(&ring, 8, 32, &pieces);
  EXPECT_EQ(pieces.first, bytes + 8);
  EXPECT_EQ(pieces.firstBytes, 32);
  EXPECT_EQ(pieces.second, nullptr);
  EXPECT_EQ(pieces.secondBytes, 0);
  PlatformLockAudioRing(&ring, 40, 48, &pieces);
  EXPECT_EQ(pieces.first, bytes + 40);
  EXPECT_EQ(pieces.firstBytes, 24);
  EXPECT_EQ(pieces.second, bytes);
  EXPECT_EQ(pieces.secondBytes, 24);
  PlatformLockAudioRing(&ring, 48, 16, &pieces);  // up to the end exactly: no second piece
  EXPECT_EQ(pieces.firstBytes, 16);
  EXPECT_EQ(pieces.second, nullptr);
}

TEST(StreamRefill, MixesWhatWasPlayedSinceTheLastWakeUp) {
  const struct {
    int32_t writePosition, cursor, length;
  } cases[] = {
      {0, 40, 40},   // ahead: one piece
      {40, 40, 0},   // no progress: nothing
      {40, 24, 48},  // wrapped: the tail and then the head
      {48, 0, 16},   // wrapped exactly to the start: the tail only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlayedSince(c.writePosition, c.cursor, 64), c.length)
        << c.writePosition << " to " << c.cursor;
  }
}

// Plays a ring in pulls that do not line up with its parts, refilling at every wake-up as the
// streaming driver would. The fake mixer writes a running byte sequence and remembers what each
// destination held before.
class SimulatedStream : public testing::Test {
 protected:
  static inline std::vector<uint8_t> mixed;        // every byte the mixer produced, in order
  static inline std::vector<uint8_t> overwritten;  // what those bytes replaced
  static void SequenceMixer(int32_t byteCount, void* buffer) {
    EXPECT_EQ(byteCount % 8, 0);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < byteCount; ++i) {
      overwritten.push_back(out[i]);
      out[i] = static_cast<uint8_t>(mixed.size() % 251);
      mixed.push_back(out[i]);
    }
  }

  std::vector<uint8_t> Run(const StreamGeometry& geometry, int32_t pullBytes, int32_t pulls) {
    mixed.clear();
    overwritten.clear();
    std::vector<uint8_t> storage(static_cast<size_t>(geometry.bufferBytes), 128);
    HandStream stream(storage.data(), geometry);
    std::vector<uint8_t> heard(static_cast<size_t>(pullBytes) * pulls);
    for (int32_t n = 0; n < pulls; ++n) {
      stream.Pull(heard.data() + n * pullBytes, pullBytes, SequenceMixer);
    }
    return heard;
  }
};

TEST_F(SimulatedStream, HearsOneBufferOfSilenceThenTheMixInOrder) {
  StreamGeometry geometry{3, 40, 120, 0.0f};
  std::vector<uint8_t> heard = Run(geometry, 12, 100);
  ASSERT_GT(mixed.size(), 600u);
  for (int32_t i = 0; i < 120; ++i) ASSERT_EQ(heard[i], 128) << i;
  size_t audible = heard.size() - 120;
  ASSERT_LE(audible, mixed.size());
  for (size_t i = 0; i < audible; ++i) ASSERT_EQ(heard[120 + i], mixed[i]) << i;
}

TEST_F(SimulatedStream, EachFillFindsWhatWasWrittenOneBufferEarlier) {
  StreamGeometry geometry{2, 32, 64, 0.0f};
  Run(geometry, 24, 60);
  ASSERT_GT(mixed.size(), 300u);
  for (size_t i = 0; i < 64; ++i) ASSERT_EQ(overwritten[i], 128) << i;
  for (size_t i = 64; i < mixed.size(); ++i) ASSERT_EQ(overwritten[i], mixed[i - 64]) << i;
}

}  // namespace
