// The JFIF stream: DecodeJpeg, the marker dispatch and the parsers of the APP0, DQT, DHT, DRI,
// SOF0 and SOS headers. The byte and marker readers are in stream.cpp, the scan in scan.cpp.
//
// Every failure prints its own text and returns false; each level above adds its follow-up
// text, so a failure deep inside reads as a chain of lines, innermost first.
#include <cstring>
#include <new>

#include "jpeg/decoder_internal.h"

// ---------------------------------------------------------------------------------------------
// Releasing what a decoding allocated

static void ReleaseHuffmanTable(HuffmanTable& table) {
  delete[] table.huffval;
  delete[] table.huffsize;
  delete[] table.huffcode;
  table = HuffmanTable{};
}

static void ReleaseTables(JpegDecoder& decoder) {
  for (int32_t id = 0; id < 4; id++) {
    ReleaseHuffmanTable(decoder.dcTables[id]);
    ReleaseHuffmanTable(decoder.acTables[id]);
    delete[] decoder.quantTables[id];
    decoder.quantTables[id] = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// APP0 and unrecognised segments

static bool ParseJfifHeader(JpegDecoder& decoder) {
  const int32_t length = ReadWord(decoder);
  JpegLog.Print("Found APP0 marker of length %d\n", length);
  uint8_t identifier[5];
  for (uint8_t& byte : identifier) byte = ReadByte(decoder);
  if (std::memcmp(identifier, "JFIF", 5) != 0) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - not a JFIF file\n");
  }
  JpegLog.Print("Verified JFIF format\n");
  const int32_t major = ReadByte(decoder);
  const int32_t minor = ReadByte(decoder);
  JpegLog.Print("JFIF version: %d.%02d\n", major, minor);
  // Density and thumbnail are of no use here.
  if (length - 9 > 0) SkipBytes(decoder, length - 9);
  JpegLog.Print("\n");
  return true;
}

static void SkipUnrecognisedSegment(JpegDecoder& decoder, int32_t code) {
  const int32_t length = ReadWord(decoder);
  JpegLog.Print("Found unrecognised marker (0x%02X) of length %d. Skipping\n\n", code, length);
  if (length - 2 > 0) SkipBytes(decoder, length - 2);
}

// ---------------------------------------------------------------------------------------------
// DQT, DHT and DRI

// The length field is only narrated: the tables are read by their content up to the next 0xFF.
static bool ReadQuantisationTables(JpegDecoder& decoder) {
  JpegLog.Print("Found Quantisation tables of length %0d\n", ReadWord(decoder));
  for (;;) {
    uint8_t precisionAndId;
    if (!ReadTableByte(decoder, precisionAndId, "quantisation table")) return false;
    if (precisionAndId == 0xFF) {
      UnreadByte(decoder);
      JpegLog.Print("\n");
      return true;
    }
    if (precisionAndId > 15) {
      return JpegLog.Fail(JPEG_MALFORMED,
                          "Error - quantisation table must be 8 bits, found a Pq of %0d\n",
                          precisionAndId >> 4);
    }
    const int32_t id = precisionAndId & 15;
    if (id > 3) {
      return JpegLog.Fail(JPEG_MALFORMED,
                          "Error - quantisation table id must be in range 0 to 3, found %0d\n", id);
    }
    JpegLog.Print("Found quantisation table %0d\n", id);
    uint8_t* table = new (std::nothrow) uint8_t[64];
    if (table == nullptr) {
      return JpegLog.Fail(JPEG_OUT_OF_MEMORY, "Error - insufficient memory for quantisation table");
    }
    delete[] decoder.quantTables[id];
    decoder.quantTables[id] = table;
    for (int32_t i = 0; i < 64; i++) {
      if (!ReadTableByte(decoder, table[i], "quantisation table")) return false;
    }
  }
}

// Code lengths, codes and decoder tables of T.81 Figures C.1, C.2 and F.15. Codes are given
// in order of increasing length, consecutive within a length, doubled when the length grows.
static bool BuildHuffmanTable(HuffmanTable& table, int32_t symbolCount) {
  table.huffsize = new (std::nothrow) int32_t[symbolCount + 1];
  table.huffcode = new (std::nothrow) int32_t[symbolCount];
  if (table.huffsize == nullptr || table.huffcode == nullptr) return false;

  int32_t k = 0;
  for (int32_t length = 1; length <= 16; length++) {
    for (int32_t i = 0; i < table.bits[length - 1]; i++) table.huffsize[k++] = length;
  }
  table.huffsize[k] = 0;

  // A table with no codes at all writes none (Figure C.2 would write one before looking).
  int32_t code = 0;
  int32_t size = table.huffsize[0];
  k = 0;
  while (table.huffsize[k] != 0) {
    while (table.huffsize[k] == size) table.huffcode[k++] = code++;
    while (table.huffsize[k] != 0 && table.huffsize[k] != size) {
      code <<= 1;
      size++;
    }
  }

  int32_t first = 0;
  for (int32_t l = 0; l < 16; l++) {
    if (table.bits[l] == 0) {
      table.maxcode[l] = -1;
      continue;
    }
    table.valptr[l] = first;
    table.mincode[l] = table.huffcode[first];
    first += table.bits[l];
    table.maxcode[l] = table.huffcode[first - 1];
  }
  return true;
}

static bool ReportHuffmanMemory() {
  return JpegLog.Fail(JPEG_OUT_OF_MEMORY, "Error - insufficient memory to hold Huffman tables\n");
}

// One table of a DHT segment, after its class and id byte.
static bool ReadHuffmanTable(JpegDecoder& decoder, HuffmanTable& table) {
  ReleaseHuffmanTable(table);
  table.defined = 1;
  int32_t symbolCount = 0;
  for (uint8_t& count : table.bits) {
    if (!ReadTableByte(decoder, count, "Huffman table")) return false;
    symbolCount += count;
  }
  table.huffval = new (std::nothrow) uint8_t[symbolCount];
  if (table.huffval == nullptr) return ReportHuffmanMemory();
  for (int32_t i = 0; i < symbolCount; i++) {
    if (!ReadTableByte(decoder, table.huffval[i], "Huffman table")) return false;
  }
  if (!BuildHuffmanTable(table, symbolCount)) return ReportHuffmanMemory();
  return true;
}

// The length field is only narrated: the tables are read by their content up to the next 0xFF.
static bool ReadHuffmanTables(JpegDecoder& decoder) {
  JpegLog.Print("Found Huffman tables of length %0d\n", ReadWord(decoder));
  for (;;) {
    uint8_t classAndId;
    if (!ReadTableByte(decoder, classAndId, "Huffman table")) return false;
    if (classAndId == 0xFF) {
      UnreadByte(decoder);
      JpegLog.Print("\n");
      return true;
    }
    const int32_t tableClass = classAndId >> 4;
    if (tableClass > 1) {
      return JpegLog.Fail(JPEG_MALFORMED,
                          "Error - table class can only have a value of 0 or 1, found %0d\n",
                          tableClass);
    }
    // The id field has four bits but there are four slots.
    const int32_t id = classAndId & 15;
    if (id > 3) {
      return JpegLog.Fail(JPEG_MALFORMED,
                          "Error - Huffman table id must be in range 0 to 3, found %0d\n", id);
    }
    JpegLog.Print(tableClass == 0 ? "Found DC Huffman table " : "Found AC Huffman table ");
    JpegLog.Print("%0d\n", id);
    if (!ReadHuffmanTable(decoder, tableClass == 0 ? decoder.dcTables[id] : decoder.acTables[id])) {
      return false;
    }
  }
}

static void ReadRestartInterval(JpegDecoder& decoder) {
  ReadWord(decoder);  // the segment length, always 4
  decoder.restartInterval = ReadWord(decoder);
  JpegLog.Print("Found restart interval marker, set to %0d\n\n", decoder.restartInterval);
}

enum class TableSegment { kRead, kFailed, kNotATable };

// DHT, DQT and DRI, which may stand before the frame header and between its scans alike: the
// one reader of both dispatch loops.
static TableSegment ReadTableSegment(JpegDecoder& decoder, int32_t code) {
  switch (code) {
    case 0xC4:
      if (ReadHuffmanTables(decoder)) return TableSegment::kRead;
      JpegLog.Print("Error - reading Huffman tables failed\n");
      return TableSegment::kFailed;
    case 0xDB:
      if (ReadQuantisationTables(decoder)) return TableSegment::kRead;
      JpegLog.Print("Error - reading quantisation tables failed\n");
      return TableSegment::kFailed;
    case 0xDD: ReadRestartInterval(decoder); return TableSegment::kRead;
    default: return TableSegment::kNotATable;
  }
}

// ---------------------------------------------------------------------------------------------
// SOF0 and SOS headers

static const char* const kComponentLabels[3] = {"Y ", "Cb", "Cr"};

static bool ReportFrameComponentId(int32_t index, int32_t id) {
  switch (index) {
    case 0:
      JpegLog.Print("Error - the first component (Y) should have an id of 1, found %0d\n", id);
      break;
    case 1:
      JpegLog.Print("Error - the second component (Cb) should have an id of 2, found %0d\n", id);
      break;
    default:
      JpegLog.Print("Error - the third component (Cr) should have an id of 3, found %0d\n", id);
      break;
  }
  JpegLog.SetError(JPEG_MALFORMED);
  return false;
}

// Sampling factors and table ids are taken as they are: tables may still follow, and the scan
// checks the factors before it divides by them.
static bool ParseFrameHeader(JpegDecoder& decoder) {
  JpegLog.Print("Found start of baseline DCT frame of length %0d\n", ReadWord(decoder));
  const int32_t precision = ReadByte(decoder);
  if (precision != 8) {
    return JpegLog.Fail(JPEG_UNSUPPORTED, "Error - 8 bit precision allowed only, found %0d\n",
                        precision);
  }
  decoder.height = ReadWord(decoder);
  decoder.width = ReadWord(decoder);
  JpegLog.Print("Image dimensions: %0dx%0d\n", decoder.width, decoder.height);
  const int32_t componentCount = ReadByte(decoder);
  if (componentCount != 3) {
    return JpegLog.Fail(JPEG_UNSUPPORTED, "Error - 3 components allowed only, found %0d\n",
                        componentCount);
  }
  for (int32_t i = 0; i < 3; i++) {
    FrameComponent& component = decoder.components[i];
    component.id = ReadByte(decoder);
    if (component.id != i + 1) return ReportFrameComponentId(i, component.id);
    const int32_t sampling = ReadByte(decoder);
    component.h = sampling >> 4;
    component.v = sampling & 15;
    component.tq = ReadByte(decoder);
  }
  for (int32_t i = 0; i < 3; i++) {
    const FrameComponent& component = decoder.components[i];
    JpegLog.Print("%s - id: %0d, H: %0d, V: %0d, qt: %0d\n", kComponentLabels[i], component.id,
                  component.h, component.v, component.tq);
  }
  JpegLog.Print("\n");
  return true;
}

static bool SelectHuffmanTables(JpegDecoder& decoder, int32_t index) {
  FrameComponent& component = decoder.components[index];
  const int32_t tables = ReadByte(decoder);
  const int32_t dcId = tables >> 4;
  const int32_t acId = tables & 15;
  if (dcId > 3 || !decoder.dcTables[dcId].defined) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - DC Huffman table %0d has not been defined\n",
                        dcId);
  }
  JpegLog.Print("%s - DC: %0d ", kComponentLabels[index], dcId);
  if (acId > 3 || !decoder.acTables[acId].defined) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - AC Huffman table %0d has not been defined\n",
                        acId);
  }
  JpegLog.Print("AC: %0d \n", acId);
  component.dcTable = &decoder.dcTables[dcId];
  component.acTable = &decoder.acTables[acId];
  return true;
}

static bool SelectQuantisationTables(JpegDecoder& decoder) {
  for (FrameComponent& component : decoder.components) {
    if (component.tq < 0 || component.tq > 3 || decoder.quantTables[component.tq] == nullptr) {
      return JpegLog.Fail(JPEG_MALFORMED, "Error - quantisation table %0d has not been defined\n",
                          component.tq);
    }
    component.quant = decoder.quantTables[component.tq];
  }
  return true;
}

// Ss, Se and Ah/Al of a baseline scan are always 0, 63 and 0.
static bool CheckSpectralSelection(JpegDecoder& decoder) {
  const int32_t expected[3] = {0, 63, 0};
  for (int32_t value : expected) {
    if (ReadByte(decoder) != value) {
      return JpegLog.Fail(JPEG_MALFORMED,
                          "Error - last 3 bytes of scan header have invalid values\n");
    }
  }
  return true;
}

static bool ParseScanHeader(JpegDecoder& decoder) {
  JpegLog.Print("Found start of scan of length %0d\n", ReadWord(decoder));
  const int32_t componentCount = ReadByte(decoder);
  if (componentCount != 3) {
    return JpegLog.Fail(JPEG_UNSUPPORTED, "Error - expected 3 components in the scan, found %0d\n",
                        componentCount);
  }
  for (int32_t i = 0; i < 3; i++) {
    const int32_t id = ReadByte(decoder);
    if (id != i + 1) {
      return JpegLog.Fail(JPEG_MALFORMED,
                          "Error - expected a component id of %0d in the scan, found %0d\n", i + 1,
                          id);
    }
    if (!SelectHuffmanTables(decoder, i)) return false;
  }
  return SelectQuantisationTables(decoder) && CheckSpectralSelection(decoder);
}

// ---------------------------------------------------------------------------------------------
// Marker dispatch

static bool ReportMissingMarker() {
  JpegLog.Print("Error - a marker was expected, but not found\n");
  return false;
}

// After the frame header: tables, restart intervals and scans up to EOI.
static bool ParseFrame(JpegDecoder& decoder) {
  if (!ParseFrameHeader(decoder)) return false;
  for (;;) {
    int32_t code;
    if (!ReadMarker(decoder, code)) return ReportMissingMarker();
    const TableSegment tables = ReadTableSegment(decoder, code);
    if (tables == TableSegment::kFailed) return false;
    if (tables == TableSegment::kRead) continue;
    switch (code) {
      case 0xD9:
        // Without a scan there are no pixels to convert.
        if (decoder.components[0].plane == nullptr) {
          return JpegLog.Fail(JPEG_MALFORMED, "Error - end of image reached before any scan\n");
        }
        JpegLog.Print("\n");
        return true;
      case 0xDA:
        if (!ParseScanHeader(decoder) || !DecodeScan(decoder)) {
          JpegLog.Print("Error - decode scan failed\n");
          return false;
        }
        break;
      default: SkipUnrecognisedSegment(decoder, code); break;
    }
  }
}

// Before the frame header: tables, restart intervals and skipped segments up to SOF0.
static bool ParseHeaderSegments(JpegDecoder& decoder) {
  for (;;) {
    int32_t code;
    if (!ReadMarker(decoder, code)) return ReportMissingMarker();
    const TableSegment tables = ReadTableSegment(decoder, code);
    if (tables == TableSegment::kFailed) return false;
    if (tables == TableSegment::kRead) continue;
    switch (code) {
      case 0xC0:
        if (!ParseFrame(decoder)) {
          JpegLog.Print("Error - decode frame failed\n");
          return false;
        }
        return true;
      default:
        // The other frame types (extended, progressive, lossless, arithmetic), JPG and DAC.
        if (code >= 0xC1 && code <= 0xCF) {
          return JpegLog.Fail(JPEG_UNSUPPORTED,
                              "Error - this programme can not decode a frame of type 0x%X\n", code);
        }
        SkipUnrecognisedSegment(decoder, code);
        break;
    }
  }
}

static bool ExpectMarker(JpegDecoder& decoder, int32_t expected, const char* name) {
  int32_t code;
  if (!ReadMarker(decoder, code)) return ReportMissingMarker();
  if (code != expected) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - expecting %s marker, instead found 0x%02X\n", name,
                        code);
  }
  return true;
}

static bool ParseStream(JpegDecoder& decoder) {
  if (!ExpectMarker(decoder, 0xD8, "SOI") || !ExpectMarker(decoder, 0xE0, "APP0")) return false;
  if (!ParseJfifHeader(decoder)) {
    return JpegLog.Fail(JPEG_MALFORMED, "Error - first APP0 marker is invalid\n");
  }
  return ParseHeaderSegments(decoder);
}

// ---------------------------------------------------------------------------------------------
// Entry

int32_t DecodeJpeg(JpegDecoder& decoder, JpegSource source, RgbImage*& out) {
  decoder = JpegDecoder{};
  decoder.source = source;
  if (!ParseStream(decoder)) {
    JpegLog.Print("Error decoding file\n");
    ReleaseTables(decoder);
    ReleasePlanes(decoder);
    return 0;
  }
  ReleaseTables(decoder);
  RgbImage* image = new (std::nothrow) RgbImage(decoder.width, decoder.height);
  if (image == nullptr || image->pixels == nullptr) {
    delete image;
    JpegLog.Print("Error - insufficient memory to hold the decoded image\n");
    JpegLog.SetError(JPEG_OUT_OF_MEMORY);
    JpegLog.Print("Error decoding file\n");
    ReleasePlanes(decoder);
    return 0;
  }
  ConvertToRgb(decoder, *image);
  ReleasePlanes(decoder);
  out = image;
  return 1;
}
