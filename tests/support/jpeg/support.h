// What the decoder tests share: decoding with the narration captured and reading and writing
// files, PPM files among them. Temporary folders and commands: commands.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jpeg/jpeg.h"

struct Decoded {
  int32_t status = 0;
  std::vector<std::string> texts;  // every text handed to JpegLog, in order
  int32_t lastError = 0;           // JpegLog.lastError afterwards (0 before the call)
  std::unique_ptr<RgbImage> image;

  std::string Narration() const;  // the texts joined, as standard output would show them
};

Decoded Decode(const std::vector<uint8_t>& bytes);

// The narration split at line feeds (the last line is what follows the last line feed).
std::vector<std::string> Lines(const std::string& narration);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct Ppm {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// A binary P6 file with maximum value 255; false if path is not one.
bool ReadPpm(const std::string& path, Ppm& image);
void WritePpm(const std::string& path, const Ppm& image);
