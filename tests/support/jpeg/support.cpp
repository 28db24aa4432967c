// The shared helpers of the decoder tests.
#include "tests/support/jpeg/support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Where CaptureText puts its texts: the callback receives only the text, so the destination has to
// be global. It is set only while Decode runs, so decodes must not overlap.
std::vector<std::string>* capturedTexts = nullptr;

void CaptureText(const char* text) {
  capturedTexts->push_back(text);
}

}  // namespace

std::string Decoded::Narration() const {
  std::string narration;
  for (const std::string& text : texts) narration += text;
  return narration;
}

Decoded Decode(const std::vector<uint8_t>& bytes) {
  Decoded result;
  // The destination is set before the callback is installed, and below the callback is replaced
  // before the pointer is cleared, so CaptureText never meets a null pointer.
  capturedTexts = &result.texts;
  JpegLog.callback = CaptureText;
  JpegLog.lastError = 0;
  JpegDecoder decoder;
  RgbImage* image = nullptr;
  result.status =
      DecodeJpeg(decoder, {bytes.data(), static_cast<int32_t>(bytes.size())}, image);
  JpegLog.callback = WriteJpegLogToStdout;
  capturedTexts = nullptr;
  result.lastError = JpegLog.lastError;
  // The result takes ownership of whatever image pointer the decoder left, whatever the status; it
  // stays null if none was set.
  result.image.reset(image);
  return result;
}

std::vector<std::string> Lines(const std::string& narration) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text after the last line feed becomes a line of its own, even when empty: "a\nb\n" gives "a",
  // "b" and "".
  for (size_t end; (end = narration.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(narration.substr(start, end - start));
  }
  lines.push_back(narration.substr(start));
  return lines;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

bool ReadPpm(const std::string& path, Ppm& image) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // Only the first 64 bytes are parsed as text, so the header must fit in them.
  std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  std::istringstream fields(header);
  std::string magic;
  int maximum = 0;
  if (!(fields >> magic >> image.width >> image.height >> maximum) || magic != "P6" ||
      maximum != 255) {
    return false;
  }
  // One whitespace byte separates the header from the samples.
  const size_t start = static_cast<size_t>(fields.tellg()) + 1;
  // The file must end exactly with the last sample. For a 2 x 2 picture the header "P6\n2
  // 2\n255\n" puts start at 11, and 12 sample bytes make 23 in all.
  const size_t size = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3u;
  if (bytes.size() != start + size) return false;
  image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  return true;
}

// Writes the header form that ReadPpm accepts. The samples go out as they are, so rgb must hold
// width * height * 3 bytes for the file to be read back.
void WritePpm(const std::string& path, const Ppm& image) {
  std::string header =
      "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.rgb.begin(), image.rgb.end());
  WriteFileBytes(path, bytes);
}
