// Renderings, envelopes, onsets and the comparison itself.
#include "tools/kss-compare/compare.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/kss-render/wav_render.h"

namespace ksscompare {
namespace {

// Renders one module image twice, with our own renderer in memory and with openmpt123 as a child
// process working on temporary files, and boils the two down to figures. Compare drives it: both
// renderings are cut to their common length, turned into envelopes and correlated. Given the
// module itself, it then renders a metronome copy both ways and pairs the click onsets by index. A
// failed render of ours has no frames, so it gives empty envelopes and a correlation of 0. The
// window here is 441 frames.
constexpr int kWindow = kRate / 100;  // 10 ms

// The process id keeps concurrent runs apart, and the serial keeps successive renderings within
// one run apart.
std::string TemporaryBase() {
  const char* folder = std::getenv("TMPDIR");
  static int serial = 0;
  return std::string(folder != nullptr ? folder : "/tmp") + "/kss-compare-" +
         std::to_string(getpid()) + "-" + std::to_string(serial++);
}

}  // namespace

Rendering RenderOurs(const std::vector<uint8_t>& image) {
  Rendering rendering;
  std::vector<uint8_t> bytes;
  // Bytes are only gathered here and joined into samples afterwards, so a chunk may end in the
  // middle of a sample.
  const auto sink = [&](const uint8_t* data, size_t count) {
    bytes.insert(bytes.end(), data, data + count);
  };
  kssrender::Result result;
  if (!kssrender::Render(image, kssrender::Options{}, sink, &result)) return rendering;
  rendering.frames.resize(bytes.size() / 2);
  for (size_t i = 0; i < rendering.frames.size(); ++i) {
    // Low byte first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives 65535, which the cast turns
    // into -1.
    rendering.frames[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  rendering.ok = true;
  return rendering;
}

bool OpenmptAvailable() { return std::system("command -v openmpt123 >/dev/null 2>&1") == 0; }

Rendering RenderOpenmpt(const std::vector<uint8_t>& image) {
  Rendering rendering;
  const std::string base = TemporaryBase();
  {
    // The enclosing block closes the stream, so the file is completely flushed before the player
    // opens it.
    std::ofstream out(base + ".it", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }
  const std::string command =
      "openmpt123 --batch -q --stdout --samplerate 44100 --channels 2 --no-float --filter 1"
      " --ramping 0 --stereo 100 --gain 0 --dither 0 --repeat 0 --ctl play.at_end=stop '" +
      base + ".it' >'" + base + ".raw' 2>/dev/null </dev/null";
  const bool ran = std::system(command.c_str()) == 0;
  std::ifstream in(base + ".raw", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove((base + ".it").c_str());
  std::remove((base + ".raw").c_str());
  // A frame takes four bytes, so a partial one at the end is dropped: 10 bytes give 2 frames, or 4
  // samples.
  rendering.frames.resize(raw.size() / 4 * 2);
  for (size_t i = 0; i < rendering.frames.size(); ++i) {
    // Plain char may be signed; without the casts a low byte of 0x80 or more would fill the high
    // byte with ones.
    rendering.frames[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                               static_cast<uint8_t>(raw[2 * i + 1]) << 8);
  }
  rendering.ok = ran;
  return rendering;
}

std::vector<double> RmsEnvelope(const Rendering& rendering, int64_t length) {
  std::vector<double> envelope;
  const int64_t frames =
      length < 0 ? rendering.frameCount() : std::min(length, rendering.frameCount());
  for (int side = 0; side < 2; ++side) {
    // Only full windows count: 1000 frames give two per side, four values in all, and the last 118
    // frames are ignored.
    for (int64_t start = 0; start + kWindow <= frames; start += kWindow) {
      double sum = 0;
      for (int64_t i = start; i < start + kWindow; ++i) {
        const double v = rendering.frames[2 * i + side];
        sum += v * v;
      }
      envelope.push_back(std::sqrt(sum / kWindow));
    }
  }
  return envelope;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0;
  double meanA = 0, meanB = 0;
  for (size_t i = 0; i < n; ++i) {
    meanA += a[i];
    meanB += b[i];
  }
  meanA /= n;
  meanB /= n;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - meanA) * (b[i] - meanB);
    aa += (a[i] - meanA) * (a[i] - meanA);
    bb += (b[i] - meanB) * (b[i] - meanB);
  }
  // A flat envelope has no variance, so this returns 0 instead of dividing by zero.
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

std::vector<int64_t> Onsets(const Rendering& rendering, int gap) {
  std::vector<int64_t> onsets;
  // Starting as if the gap had already passed lets a click on frame 0 count. With a gap of 32,
  // sound on frames 0, 1 and 50 gives onsets 0 and 50.
  int64_t silent = gap;
  for (int64_t i = 0; i < rendering.frameCount(); ++i) {
    const bool sounding = rendering.frames[2 * i] != 0 || rendering.frames[2 * i + 1] != 0;
    if (sounding && silent >= gap) onsets.push_back(i);
    silent = sounding ? 0 : silent + 1;
  }
  return onsets;
}

Figures Compare(const std::string& name, const std::vector<uint8_t>& image,
                const itwriter::Module* module) {
  Figures figures;
  figures.name = name;
  const Rendering ours = RenderOurs(image);
  const Rendering reference = RenderOpenmpt(image);
  figures.ourFrames = ours.ok ? ours.frameCount() : -1;
  figures.referenceFrames = reference.ok ? reference.frameCount() : -1;
  // Over the common length: the left halves of the envelopes, then the right halves, meet.
  const int64_t common = std::min(ours.frameCount(), reference.frameCount());
  figures.correlation = Correlation(RmsEnvelope(ours, common), RmsEnvelope(reference, common));
  itwriter::Module metronome;
  if (module == nullptr || !MetronomeCopy(*module, &metronome)) return figures;
  const std::vector<uint8_t> clicks = itwriter::WriteModule(metronome);
  const std::vector<int64_t> a = Onsets(RenderOurs(clicks));
  const std::vector<int64_t> b = Onsets(RenderOpenmpt(clicks));
  figures.rowStarts = static_cast<int>(std::max(a.size(), b.size()));
  // Onsets {0, 100} against {0, 103, 200} give 3 row starts, 2 differing and a largest offset of
  // 3. An unpaired onset counts as differing but adds no offset.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size()) {
      ++figures.rowStartsDiffering;
      continue;
    }
    if (a[i] != b[i]) ++figures.rowStartsDiffering;
    figures.largestRowStartOffset = std::max<int64_t>(figures.largestRowStartOffset,
                                                      a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  }
  return figures;
}

}  // namespace ksscompare
