// The block decoders at bit level: width changes, deltas, the 2.15 form, block sizes and damaged
// blocks that end early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bit_writer.h"
#include "sound/it_decompress.h"

namespace {

// At the starting width, 9 bits for 8-bit samples and 17 for 16-bit ones, a set top bit makes the
// field a width change; otherwise it is a delta.
struct Field {
  uint32_t value;
  int width;
};

// The expected samples are the accumulator after each delta, so width changes add no entry. Their
// number is also the count asked of the decoder.
struct DecodeCase {
  const char* name;
  std::vector<Field> fields;
  std::vector<int32_t> samples;
};

std::vector<uint8_t> Pack(const std::vector<Field>& fields) {
  BitWriter writer;
  for (const Field& field : fields) writer.Field(field.value, field.width);
  return writer.Bytes();
}

// Copies the block to a heap buffer of exactly its size, so that a read past it is caught by
// the address checker or valgrind.
std::unique_ptr<uint8_t[]> ExactCopy(const std::vector<uint8_t>& bytes) {
  // An empty block still gives a valid pointer, to an array of zero elements.
  auto copy = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return copy;
}

std::vector<int32_t> Decode8(const std::vector<uint8_t>& block, size_t count,
                             ITDeltaForm form = IT_DELTA_ONCE) {
  auto source = ExactCopy(block);
  std::vector<int8_t> out(count);
  DecodeBlock8(source.get(), static_cast<int32_t>(block.size()), out.data(),
               static_cast<int32_t>(count), form);
  return std::vector<int32_t>(out.begin(), out.end());
}

std::vector<int32_t> Decode16(const std::vector<uint8_t>& block, size_t count,
                              ITDeltaForm form = IT_DELTA_ONCE) {
  auto source = ExactCopy(block);
  // The 16-bit decoder takes its output size in bytes, twice the sample count. Each pair is joined
  // low byte first and cast to int16_t to recover the sign.
  std::vector<uint8_t> out(2 * count);
  DecodeBlock16(source.get(), static_cast<int32_t>(block.size()), out.data(),
                static_cast<int32_t>(2 * count), form);
  std::vector<int32_t> samples;
  for (size_t i = 0; i < count; ++i)
    samples.push_back(static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8));
  return samples;
}

TEST(DecodeBlock8, FollowsWidthChangesAndDeltas) {
  // At width 9 the low byte plus one is the new width, so 0x105 gives 6. At width 7 the codes 60
  // to 67 name widths: 67 is the eighth, and since 8 is not below the current 7 it becomes 9.
  const DecodeCase cases[] = {
      {"0x105 selects width 6, then 0x20 with 0b010 selects width 3",
       {{0x105, 9}, {0x20, 6}, {0b010, 3}, {3, 3}, {0b111, 3}},
       {3, 2}},
      {"width 6 coding 6 selects width 7, never 6 again",
       {{0x105, 9}, {0x20, 6}, {0b101, 3}, {5, 7}, {0x70, 7}},
       {5, -11}},
      {"at width 9, 0x0FF is the accumulator minus one", {{10, 9}, {0x0FF, 9}}, {10, 9}},
      {"at width 8, 123 is a delta and 124 selects width 1",
       {{0x107, 9}, {123, 8}, {124, 8}, {0, 1}},
       {123, 123}},
      {"at width 7, 67 selects width 9 and 68 is a delta",
       {{0x106, 9}, {68, 7}, {67, 7}, {1, 9}},
       {-60, -59}},
      {"the accumulator wraps modulo 256", {{0x7F, 9}, {0x02, 9}}, {127, -127}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode8(Pack(c.fields), c.samples.size()), c.samples) << c.name;
  }
}

TEST(DecodeBlock16, FollowsWidthChangesAndDeltas) {
  // At width 16 the first code above 32759 selects width 1. At width 6 the extra field 15 means
  // 16, which is not below 6 and so becomes 17.
  const DecodeCase cases[] = {
      {"width 17 deltas are the low 16 bits", {{0xFFFF, 17}, {0x0002, 17}}, {-1, 1}},
      {"width 17 coding 16 selects width 16, whose change codes follow 32759",
       {{0x1000F, 17}, {32759, 16}, {32760, 16}, {0, 1}},
       {32759, 32759}},
      {"below width 7 a change reads 4 more bits",
       {{0x10005, 17}, {3, 6}, {0x20, 6}, {15, 4}, {5, 17}},
       {3, 8}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode16(Pack(c.fields), c.samples.size()), c.samples) << c.name;
  }
}

TEST(DecodeBlocks, TheTwiceDeltaFormSumsTheSumsAgain) {
  // The deltas 1, 0, 0 sum to 1, 1, 1, and summing those again gives 1, 2, 3.
  std::vector<uint8_t> ones = Pack({{1, 9}, {0, 9}, {0, 9}});
  EXPECT_EQ(Decode8(ones, 3, IT_DELTA_ONCE), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(Decode8(ones, 3, IT_DELTA_TWICE), (std::vector<int32_t>{1, 2, 3}));
  std::vector<uint8_t> ones16 = Pack({{1, 17}, {1, 17}, {1, 17}});
  EXPECT_EQ(Decode16(ones16, 3, IT_DELTA_TWICE), (std::vector<int32_t>{1, 3, 6}));
}

TEST(DecodeBlock16, AFullBlockOf0x8000BytesHolds0x4000Samples) {
  BitWriter writer;
  // Each delta is 1, so the last sample equals the sample count, 0x4000. The packed fields take
  // 34816 bytes, more than the 0x8000 they decode to.
  for (int i = 0; i < 0x4000; ++i) writer.Field(1, 17);
  auto source = ExactCopy(writer.Bytes());
  // The two extra bytes hold a marker that shows a write beyond the output size.
  std::vector<uint8_t> out(0x8000 + 2, 0xEE);
  DecodeBlock16(source.get(), static_cast<int32_t>(writer.Bytes().size()), out.data(), 0x8000,
                IT_DELTA_ONCE);
  EXPECT_EQ(out[0x7FFE] | out[0x7FFF] << 8, 0x4000);
  EXPECT_EQ(out[0x8000], 0xEE) << "wrote past the block";
}

TEST(DecodeBlocks, DamagedBlocksEndInZeroDeltasWithoutReadingPastTheirBytes) {
  // One 9-bit field fills two bytes and leaves 7 spare bits, too few for a second field, so the
  // later samples repeat 7.
  EXPECT_EQ(Decode8(Pack({{7, 9}}), 4), (std::vector<int32_t>{7, 7, 7, 7})) << "bits run out";
  // The delta 5 after the impossible width must not be added: the accumulator stays at 3.
  EXPECT_EQ(Decode8(Pack({{3, 9}, {0x1FF, 9}, {5, 9}}), 3), (std::vector<int32_t>{3, 3, 3}))
      << "width 257 named";
  EXPECT_EQ(Decode16(Pack({{3, 17}, {0x100FF, 17}, {5, 17}}), 3), (std::vector<int32_t>{3, 3, 3}))
      << "width 257 named";
  EXPECT_EQ(Decode8({}, 2), (std::vector<int32_t>{0, 0})) << "no bytes at all";
}

}  // namespace
