// The jpeg-decode tool: narration on standard output, PPM on success, exit codes 0, 1 and 2.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/jpeg/commands.h"
#include "tests/support/jpeg/support.h"
#include "tests/support/jpeg/tiny_jpeg.h"

namespace {

// What one run of the tool leaves behind. The two streams are kept apart so that a test can tell
// narration from an error message.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool with both streams redirected to files in the test's own folder, then reads those
// back whole. The arguments go into the command line as they are, so callers quote each path
// themselves and an empty string means no arguments.
ToolRun RunTool(const TempDir& dir, const std::string& arguments) {
  const std::string out = dir.Path("stdout");
  const std::string err = dir.Path("stderr");
  ToolRun run;
  run.status = RunCommand(std::string("'") + JPEG_DECODE_TOOL + "' " + arguments + " >'" + out +
                          "' 2>'" + err + "'");
  const std::vector<uint8_t> outBytes = ReadFileBytes(out);
  const std::vector<uint8_t> errBytes = ReadFileBytes(err);
  run.out.assign(outBytes.begin(), outBytes.end());
  run.err.assign(errBytes.begin(), errBytes.end());
  return run;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// At 13x5 neither side is a multiple of the 8-pixel block, so the padding has to be cropped: the
// PPM must hold exactly 13 * 5 * 3 = 195 bytes.
TEST(JpegDecodeTool, WritesThePpmAndTheNarrationOfTheDefaultWriter) {
  TempDir dir;
  tiny::Frame frame;
  frame.width = 13;
  frame.height = 5;
  const tiny::Bytes file = tiny::FlatImage(frame, 100, 128, 129);
  WriteFileBytes(dir.Path("in.jpg"), file);
  const ToolRun run = RunTool(dir, Quoted(dir.Path("in.jpg")) + " " + Quoted(dir.Path("out.ppm")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Decoded decoded = Decode(file);
  EXPECT_EQ(run.out, decoded.Narration());
  Ppm written;
  ASSERT_TRUE(ReadPpm(dir.Path("out.ppm"), written));
  EXPECT_EQ(written.width, 13);
  EXPECT_EQ(written.height, 5);
  EXPECT_EQ(written.rgb,
            std::vector<uint8_t>(decoded.image->pixels, decoded.image->pixels + 13 * 5 * 3));
}

TEST(JpegDecodeTool, RefusedFileExits1AndWritesNothing) {
  TempDir dir;
  tiny::Bytes file = tiny::FlatImage({}, 0, 0, 0);
  // SOI and APP0 take 2 + 18 = 20 bytes, so the cut falls 20 bytes into the 69-byte quantisation
  // table segment.
  file.resize(40);
  WriteFileBytes(dir.Path("in.jpg"), file);
  const ToolRun run = RunTool(dir, Quoted(dir.Path("in.jpg")) + " " + Quoted(dir.Path("out.ppm")));
  EXPECT_EQ(run.status, 1);
  // What was narrated before the refusal is still printed.
  EXPECT_EQ(run.out, Decode(file).Narration());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out.ppm")));
}

TEST(JpegDecodeTool, HelpExits0) {
  TempDir dir;
  const ToolRun run = RunTool(dir, "--help");
  EXPECT_EQ(run.status, 0);
  // Searching backwards from position 0 can match only at the start, so the usage line must come
  // first.
  EXPECT_EQ(run.out.rfind("usage: jpeg-decode IN.jpg OUT.ppm\n", 0), 0u) << run.out;
}

// Anything that is not the decoder's verdict exits 2 with the reason on standard error.
TEST(JpegDecodeTool, UsageAndFileProblemsExit2OnStandardError) {
  TempDir dir;
  WriteFileBytes(dir.Path("in.jpg"), tiny::FlatImage({}, 0, 0, 0));
  std::filesystem::create_directory(dir.Path("folder"));
  const struct {
    std::string arguments;
    // Looked for anywhere in standard error, so the rest of the message is free.
    std::string errorHas;
  } cases[] = {
      {"", "usage: jpeg-decode"},
      {Quoted(dir.Path("in.jpg")), "usage: jpeg-decode"},
      {Quoted(dir.Path("missing.jpg")) + " " + Quoted(dir.Path("out.ppm")),
       "cannot open '" + dir.Path("missing.jpg")},
      {Quoted(dir.Path("folder")) + " " + Quoted(dir.Path("out.ppm")),
       "cannot read '" + dir.Path("folder")},
      {Quoted(dir.Path("in.jpg")) + " " + Quoted(dir.Path("no/such/out.ppm")), "cannot create"},
  };
  // The cases share one folder, so an output file left by one would also fail those after it.
  for (const auto& c : cases) {
    const ToolRun run = RunTool(dir, c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.ppm"))) << c.arguments;
  }
}

}  // namespace
