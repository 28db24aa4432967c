// Linear interpolation of a low-rate sample up to the mix rate: the mixer takes the sample under
// its position without interpolating, so a low-rate sample sounds smoother converted here.
#include "sound/it_resample.h"

#include <climits>
#include <cstdlib>

#include "sound/it_format.h"

namespace {

// Reads one value, sign-extended, by its index rather than its byte offset; 16-bit data is stored
// low byte first.
int32_t SampleValue(const KSSSample& sample, int32_t index) {
  const uint8_t* bytes = static_cast<const uint8_t*>(sample.data);
  if (!(sample.flags & kSampleFlag16Bit)) return static_cast<int8_t>(bytes[index]);
  return static_cast<int16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

void StoreSampleValue(uint8_t* data, int32_t bytesPerSample, int32_t index, int32_t value) {
  if (bytesPerSample == 1) {
    data[index] = static_cast<uint8_t>(value);
  } else {
    data[2 * index] = static_cast<uint8_t>(value);
    data[2 * index + 1] = static_cast<uint8_t>(value >> 8);
  }
}

// Scales with the same product that gives the new length, so a loop end equal to the old length
// lands exactly on the new one.
int32_t ScaledPoint(int32_t point, float ratio, int32_t newLength) {
  double scaled = static_cast<double>(point) * ratio;
  if (scaled >= newLength) return newLength;
  if (scaled <= INT32_MIN) return INT32_MIN;  // a damaged loop point; the loop check drops it
  return static_cast<int32_t>(scaled);
}

}  // namespace

int32_t ResampleToRate(KSSSample* sample, int32_t mixRate) {
  float ratio = static_cast<float>(static_cast<double>(mixRate) / sample->c5Speed);
  double newLength = static_cast<double>(sample->length) * ratio;
  // At two bytes a value, 0x3FFFFFFF values take 0x7FFFFFFE bytes, just within int32_t.
  if (newLength > 0x3FFFFFFF) return 1;  // its bytes would not fit a 32-bit count
  int32_t length = static_cast<int32_t>(newLength);
  float step = static_cast<float>(1.0 / ratio);
  int32_t bytesPerSample = (sample->flags & kSampleFlag16Bit) ? 2 : 1;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) * bytesPerSample));
  if (!data) return 1;
  int32_t last = sample->length - 1;
  for (int32_t k = 0; k < length; ++k) {
    double position = static_cast<double>(k) * step;
    int32_t i = static_cast<int32_t>(position);
    double fraction = position - i;
    // Past the last value both neighbours are that value, so nothing is read beyond the data. With
    // 4 values doubled to 8, k = 7 gives position 3.5 and i = 3, so a and b are both value 3.
    int32_t a = SampleValue(*sample, i < last ? i : last);
    int32_t b = SampleValue(*sample, i < last ? i + 1 : last);
    StoreSampleValue(data, bytesPerSample, k,
                     static_cast<int32_t>((1 - fraction) * a + fraction * b));
  }
  // The old data is freed only now, because the loop reads it and the early returns must leave the
  // sample intact. The sample owns the new block.
  std::free(sample->data);
  sample->data = data;
  // Must come before c5Speed is overwritten, or the file's rate is lost.
  sample->fileC5Speed = sample->c5Speed;
  sample->c5Speed = mixRate;
  sample->loopStart = ScaledPoint(sample->loopStart, ratio, length);
  sample->loopEnd = ScaledPoint(sample->loopEnd, ratio, length);
  sample->sustainStart = ScaledPoint(sample->sustainStart, ratio, length);
  sample->sustainEnd = ScaledPoint(sample->sustainEnd, ratio, length);
  sample->length = length;
  return 0;
}

