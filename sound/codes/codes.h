// The sound system's codes: the output formats and what their bits say, and the error codes
// with their texts. Below every other part of the sound system: the core returns these codes,
// the public operations (api.cpp, kss.cpp) leave them in KSS_LastError.
#pragma once

#include <cstdint>

// Output format codes: bit 0 set = 16-bit samples, bit 1 set = stereo.
enum : int32_t {
  KSS_FORMAT_8BIT_MONO = 0,
  KSS_FORMAT_16BIT_MONO = 1,
  KSS_FORMAT_8BIT_STEREO = 2,
  KSS_FORMAT_16BIT_STEREO = 3,
};

// Codes of KSS_LastError; KSS_ErrorText holds their texts. Codes the table lists but this
// system never sets are named all the same, so that no code is a bare number.
enum : int32_t {
  KSS_ERROR_NONE = 0,
  KSS_ERROR_NO_MEMORY = 1,
  KSS_ERROR_FILE_NOT_FOUND = 2,          // never set
  KSS_ERROR_DPMI = 3,                    // never set
  KSS_ERROR_USER_ABORT = 4,              // never set
  KSS_ERROR_CONVENIENCE = 5,             // a refused sound-effect start
  KSS_ERROR_IT_PRE_202 = 16,
  KSS_ERROR_IT_NO_INSTRUMENTS = 17,
  KSS_ERROR_IT_NO_LINEAR_SLIDES = 18,
  KSS_ERROR_IT_OLD_EFFECTS = 19,
  KSS_ERROR_IT_COMPATIBLE_GXX = 20,      // never set
  KSS_ERROR_IT_NO_ORDERS = 21,
  KSS_ERROR_MALFORMED_MODULE = 22,       // no text in the table
  KSS_ERROR_BAD_DEVICE = 32,
  KSS_ERROR_NO_SOUNDCARD = 33,           // never set
  KSS_ERROR_DATA_TYPE = 34,              // never set
  KSS_ERROR_IRQ_DMA = 35,                // never set
  KSS_ERROR_PREINIT_RANGE = 36,          // never set
  KSS_ERROR_PARAMETER_RANGE = 37,
  KSS_ERROR_DIRECT_SOUND = 48,
  KSS_ERROR_NO_SOUND_DRIVER = 49,
  KSS_ERROR_CODES = 64,                  // entries of KSS_ErrorText
};

extern const char* const KSS_ErrorText[KSS_ERROR_CODES];  // "[KSS] ..."; unlisted codes are ""

namespace kss {

// What a format code's two bits say, for everything that lays frames out in one.
struct FormatLayout {
  bool sixteenBit;
  int32_t channels;       // 1 or 2
  int32_t bitsPerSample;  // 8 or 16
  int32_t frameBytes;     // 1, 2, 2, 4
  uint8_t silence;        // 128 for 8-bit (unsigned), 0 for 16-bit (signed)
};

constexpr int32_t kFormat16BitBit = 1;
constexpr int32_t kFormatStereoBit = 2;

constexpr FormatLayout DecodeFormat(int32_t format) {
  const bool sixteenBit = (format & kFormat16BitBit) != 0;
  const int32_t channels = (format & kFormatStereoBit) ? 2 : 1;
  return {sixteenBit, channels, sixteenBit ? 16 : 8, (sixteenBit ? 2 : 1) * channels,
          static_cast<uint8_t>(sixteenBit ? 0 : 128)};
}

}  // namespace kss
