// The baseline JPEG decoder: a JFIF file held in memory in, an RGB image out.
//
// It reads one kind of file: sequential, Huffman-coded, 8-bit JFIF with exactly three
// components Y, Cb, Cr (ids 1, 2, 3) interleaved in one scan; anything else is refused with a
// text that names the reason. Every step is narrated as text to JpegLog. The decoder opens no
// files and allocates only the tables, planes and image of the one decoding in progress.
#pragma once

#include <cstdint>

// The file being decoded: its bytes and their count, owned by the caller (the file store's
// ByteBuffer, a test's vector). The decoder reads them and never changes or frees them.
struct JpegSource {
  const uint8_t* data = nullptr;
  int32_t length = 0;  // bytes at data, 0..2^31-1
};

// A decoded picture: rows from the top, pixels from the left, red, green, blue bytes with no
// gap between rows. Owned by whoever receives it from DecodeJpeg.
struct RgbImage {
  int32_t width;    // pixels per row
  int32_t height;   // rows
  uint8_t* pixels;  // width * height * 3 bytes, uninitialised; null if the allocation failed

  RgbImage(int32_t width, int32_t height);
  ~RgbImage();
  RgbImage(const RgbImage&) = delete;
  RgbImage& operator=(const RgbImage&) = delete;
};

// The process-wide sink of the decoder's narration and error category.
struct JpegLogSink {
  // Receives each finished text; null drops them.
  void (*callback)(const char* text);
  // Category of the latest failure, kept across decodings and never cleared by the decoder:
  // 0 none yet, 1 out of memory, 3 malformed or mismatching data, 4 unsupported feature.
  int32_t lastError;

  // Formats by the printf rules into 1024 characters (longer texts are cut) and hands the
  // text to callback.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetError(int32_t category);
  // Print and SetError at once; returns false, so that a parser refuses with
  // `return JpegLog.Fail(...)`.
  bool Fail(int32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

extern JpegLogSink JpegLog;

// The default writer: the text unchanged to standard output, flushed at once so that nothing
// is lost when the process ends abruptly.
void WriteJpegLogToStdout(const char* text);

// Lookup tables of one Huffman table slot (the decoder tables of ITU-T T.81 Annex C and F.2.2.3).
struct HuffmanTable {
  int32_t defined = 0;          // 1 once a DHT segment has begun to define this slot
  uint8_t bits[16] = {};        // number of codes of each length 1..16
  uint8_t* huffval = nullptr;   // sum(bits) symbols in file order
  int32_t* huffsize = nullptr;  // sum(bits) + 1 code lengths, ending in 0
  int32_t* huffcode = nullptr;  // sum(bits) codes
  int32_t valptr[16] = {};      // per length: index of its first symbol in huffval
  int32_t mincode[16] = {};     // per length: its first code
  int32_t maxcode[16] = {};     // per length: its last code, -1 when it has none
};

// One component of the frame.
struct FrameComponent {
  int32_t id = 0;                   // 1 Y, 2 Cb, 3 Cr
  int32_t h = 0;                    // horizontal sampling factor, 1..4 once accepted
  int32_t v = 0;                    // vertical sampling factor, 1..4 once accepted
  int32_t tq = 0;                   // quantisation table id named by the frame header
  const uint8_t* quant = nullptr;   // that table (64 quantisers in zig-zag order), set by SOS
  HuffmanTable* dcTable = nullptr;  // set by SOS
  HuffmanTable* acTable = nullptr;  // set by SOS
  int32_t dcPredictor = 0;          // running DC value of the scan
  uint8_t* plane = nullptr;         // samples of whole MCUs, (mcusAcross*h*8) x (mcusDown*v*8)
};

// The state of one decoding. Make a fresh one for each DecodeJpeg call.
struct JpegDecoder {
  JpegSource source;  // the file being decoded
  int32_t position = 0;                // index of the next byte to read
  int32_t restartInterval = 0;         // MCUs between restart markers, 0 = none
  HuffmanTable dcTables[4];            // indexed by table id
  HuffmanTable acTables[4];
  uint8_t* quantTables[4] = {};        // each null or 64 quantisers in zig-zag order
  FrameComponent components[3];        // Y, Cb, Cr
  int32_t height = 0;                  // lines, from the frame header
  int32_t width = 0;                   // samples per line, from the frame header
  int32_t mcusAcross = 0;              // MCU columns of the scan
  int32_t mcusDown = 0;                // MCU rows of the scan
  int32_t bitBuffer = 0;               // current entropy-coded byte, shifted as bits are used
  int32_t bitsLeft = 0;                // bits of bitBuffer not yet used, 0..8
};

// Decodes source into a new image. Returns 1 with out set to an image the caller owns, or 0
// with out untouched; the reasons went to JpegLog.
int32_t DecodeJpeg(JpegDecoder& decoder, JpegSource source, RgbImage*& out);
