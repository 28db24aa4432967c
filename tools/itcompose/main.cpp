// itcompose SONG.song OUT.it: turns a song text into an Impulse Tracker module.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/itcompose/song_text.h"
#include "tests/support/itwriter/it_writer.h"
#include "tools/tool-files/tool_files.h"

int main(int argc, char** argv) {
  toolfiles::StartTool("itcompose", 1);
  if (argc != 3) {
    std::fprintf(stderr, "usage: itcompose SONG.song OUT.it\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  itwriter::Module module;
  itcompose::ComposeError error;
  if (!itcompose::ComposeSong(text, module, error)) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], error.line, error.message.c_str());
    return 1;
  }
  const std::vector<uint8_t> image = itwriter::WriteModule(module);
  // Written beside the output and renamed over it, so that a failed write never leaves a
  // truncated module where the last good one was.
  const std::string output = argv[2];
  const std::string partial = output + ".partial-" + std::to_string(getpid());
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out || std::rename(partial.c_str(), output.c_str()) != 0) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  std::printf("%s: %zu bytes, %zu orders, %zu patterns, %zu instruments, %zu samples\n", argv[2],
              image.size(), module.orders.size(), module.patterns.size(),
              module.instruments.size(), module.samples.size());
  return 0;
}
