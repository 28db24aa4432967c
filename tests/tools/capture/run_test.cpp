// The capture program run as a user would: a twenty-second capture at 60 frames per second
// whose pictures show the fire, the cursor and the credits where they belong, whose sound is
// exactly as long as asked, whose video ffprobe reads, and which a second run repeats byte for
// byte; then the picture size it takes by itself, the show's shape kept at another size, the
// video's every frame by either route, what it prints, and its refusals, ffmpeg's failures
// among them. The pictures stay in CAPTURE_RUNS for looking at.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Without a display and, unless asked for, without ffmpeg: the capture needs neither.
constexpr char kHeadless[] = "env -u DISPLAY PATH=/nonexistent";
constexpr char kHeadlessWithVideo[] = "env -u DISPLAY";

struct Outcome {
  int code;
  std::string out, err;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs a shell command with its output in files beside runs/.
Outcome Shell(const std::string& command) {
  const fs::path runs = CAPTURE_RUNS;
  fs::create_directories(runs);
  // CTest runs this file's tests side by side, each in a process of its own: the outputs are
  // named by process so that one test never reads another's.
  const std::string stem = std::to_string(getpid());
  const fs::path out = runs / (stem + ".stdout"), err = runs / (stem + ".stderr");
  const std::string redirected =
      "{ " + command + "; } >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(redirected.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

// Runs "environment emberbox-capture arguments".
Outcome Capture(const std::string& environment, const std::string& arguments) {
  return Shell(environment + " '" CAPTURE_EXECUTABLE "' " + arguments);
}

fs::path FreshFolder(const char* name) {
  const fs::path folder = fs::path(CAPTURE_RUNS) / name;
  fs::remove_all(folder);
  return folder;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool ReadPng(const fs::path& path, Picture* picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

bool IsYellow(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 100; }
bool IsFireRed(const uint8_t* p) { return p[0] > 150 && p[1] < 100 && p[2] < 80; }
bool IsBlack(const uint8_t* p) { return p[0] < 16 && p[1] < 16 && p[2] < 16; }

// The teletype's 16 x 8 cells stretched over the picture.
struct Box {
  int x0, y0, x1, y1;
};
Box Cell(const Picture& p, int column, int row) {
  return {column * p.width / 16, row * p.height / 8, (column + 1) * p.width / 16,
          (row + 1) * p.height / 8};
}
Box Inset(Box b, int by) { return {b.x0 + by, b.y0 + by, b.x1 - by, b.y1 - by}; }

template <typename Test>
int Count(const Picture& p, Box b, Test test) {
  b = {std::max(b.x0, 0), std::max(b.y0, 0), std::min(b.x1, p.width), std::min(b.y1, p.height)};
  int count = 0;
  for (int y = b.y0; y < b.y1; y++)
    for (int x = b.x0; x < b.x1; x++) count += test(p.At(x, y)) ? 1 : 0;
  return count;
}
int Area(Box b) { return (b.x1 - b.x0) * (b.y1 - b.y0); }

void ExpectCursorAt(const Picture& p, int column, int row) {
  const Box block = Inset(Cell(p, column, row), 3);
  EXPECT_EQ(Count(p, block, IsYellow), Area(block)) << "cursor at " << column << ", " << row;
}

// Glyph pixels in the cells of a line of text: some in every cell with a character, none in
// the blanks. Only columns up to `columns` are looked at: the fire rises behind the others.
void ExpectLine(const Picture& p, int row, const std::string& text, int columns = 16) {
  for (int column = 0; column < columns; column++) {
    const char c = column < static_cast<int>(text.size()) ? text[column] : ' ';
    const int ink = Count(p, Cell(p, column, row), IsYellow);
    if (c == ' ') {
      EXPECT_EQ(ink, 0) << "blank cell " << column << ", " << row;
    } else {
      EXPECT_GT(ink, 20) << "'" << c << "' in cell " << column << ", " << row;
    }
  }
}

// The fire's surface in the middle of the picture: red at its foot, yellow towards its top.
void ExpectFire(const Picture& p) {
  const Box middle = {p.width / 4, p.height / 3, 3 * p.width / 4, p.height};
  EXPECT_GT(Count(p, middle, IsFireRed), 2000);
  EXPECT_GT(Count(p, middle, IsYellow), 100);
}

Picture Frame(const fs::path& folder, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", n);
  Picture picture;
  EXPECT_TRUE(ReadPng(folder / name, &picture)) << name;
  return picture;
}

std::vector<fs::path> CapturedFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".mp4") files.push_back(entry.path().filename());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Capture, TwentySecondsAtSixtyFramesASecond) {
  const fs::path first = FreshFolder("first");
  const std::string options = " --seconds 20.1 --size 640x480";
  const Outcome run = Capture(kHeadlessWithVideo, "'" + first.string() + "'" + options);
  ASSERT_EQ(run.code, 0) << run.err;

  // Frame 0: the cursor alone. The first fire step seeds only layers that are not shown.
  const Picture start = Frame(first, 0);
  ASSERT_EQ(start.width, 640);
  ASSERT_EQ(start.height, 480);
  ExpectCursorAt(start, 0, 0);
  // Everything else is black, but for the texture's filtering at the cursor's edges: the
  // overlay's texture repeats, so the last column and row also pick up a trace of the first.
  const auto isLit = [](const uint8_t* p) { return !IsBlack(p); };
  const Box around = Inset(Cell(start, 0, 0), -2);
  EXPECT_EQ(Count(start, {0, 0, 639, 479}, isLit), Count(start, around, isLit));
  // Frame 100, 1.67 s: the fire has risen; the credits begin only at 2 s.
  const Picture rising = Frame(first, 100);
  ExpectCursorAt(rising, 0, 0);
  for (int column = 1; column < 16; column++) {
    EXPECT_EQ(Count(rising, Cell(rising, column, 0), IsYellow), 0) << "cell " << column;
  }
  ExpectFire(rising);
  // Frame 1200, 20 s: 24 characters of the third message, scrolled so the last eight lines
  // show, the cursor after "flogged ". Columns 4 and beyond of the lower rows lie over the fire.
  const Picture credits = Frame(first, 1200);
  ExpectLine(credits, 0, "at Synod 2000");
  ExpectLine(credits, 2, "Music by", 5);
  ExpectLine(credits, 3, "Rudd/Korvo", 5);
  for (int row : {1, 4, 5}) {
    for (int column = 0; column < 4; column++) {
      EXPECT_EQ(Count(credits, Cell(credits, column, row), IsYellow), 0) << column << ", " << row;
    }
  }
  EXPECT_GT(Count(credits, Cell(credits, 0, 6), IsYellow), 20);  // "Code/Art/Sound"
  EXPECT_GT(Count(credits, Cell(credits, 0, 7), IsYellow), 20);  // "flogged "
  ExpectCursorAt(credits, 8, 7);
  ExpectFire(credits);

  // 1206 pictures; sound of exactly 20.1 s: 886410 frames of 4 bytes after the 44-byte header.
  EXPECT_TRUE(fs::exists(first / "frame-01205.png"));
  EXPECT_FALSE(fs::exists(first / "frame-01206.png"));
  EXPECT_EQ(fs::file_size(first / "emberbox.wav"), 44u + 886410u * 4);

  // A second run, without ffmpeg, repeats every picture and the sound byte for byte.
  const fs::path second = FreshFolder("second");
  const Outcome again = Capture(kHeadless, "'" + second.string() + "'" + options);
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.err.find("no ffmpeg on the PATH"), std::string::npos) << again.err;
  EXPECT_FALSE(fs::exists(second / "emberbox.mp4"));
  const std::vector<fs::path> files = CapturedFiles(first);
  ASSERT_EQ(files, CapturedFiles(second));
  for (const fs::path& file : files) {
    EXPECT_TRUE(ReadText(first / file) == ReadText(second / file)) << file << " differs";
  }

  // The video, when ffmpeg is installed: H.264 in 4:2:0 and AAC, as long as the capture.
  if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "no ffprobe to read the video with";
  const fs::path probe = fs::path(CAPTURE_RUNS) / "probe.txt";
  const std::string command =
      "ffprobe -v error -show_entries "
      "stream=codec_type,codec_name,pix_fmt,width,height:format=duration "
      "-of default=noprint_wrappers=1 '" + (first / "emberbox.mp4").string() + "' >'" +
      probe.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string streams = ReadText(probe);
  for (const char* line : {"codec_type=video\n", "codec_name=h264\n", "pix_fmt=yuv420p\n",
                           "width=640\n", "height=480\n", "codec_type=audio\n",
                           "codec_name=aac\n"}) {
    EXPECT_NE(streams.find(line), std::string::npos) << line << streams;
  }
  size_t count = 0;
  for (size_t at = 0; (at = streams.find("codec_type=", at)) != std::string::npos; at++) count++;
  EXPECT_EQ(count, 2u) << streams;
  const size_t duration = streams.find("duration=");
  ASSERT_NE(duration, std::string::npos) << streams;
  EXPECT_NEAR(std::atof(streams.c_str() + duration + 9), 20.1, 0.03) << streams;
}

TEST(Capture, TakesTheFirstDisplayModeOrWithoutADisplayTheEnginesSize) {
  struct Case {
    const char* environment;
    int width, height;
  };
  // The X server of this test has a single 1024 x 768 mode.
  for (Case c : {Case{"env PATH=/nonexistent", 1024, 768}, Case{kHeadless, 640, 480}}) {
    const fs::path folder = FreshFolder("size");
    const Outcome run = Capture(c.environment, "'" + folder.string() + "' --seconds 0.05 --fps 20");
    ASSERT_EQ(run.code, 0) << run.err;
    const Picture only = Frame(folder, 0);
    EXPECT_EQ(only.width, c.width) << c.environment;
    EXPECT_EQ(only.height, c.height) << c.environment;
    EXPECT_FALSE(fs::exists(folder / "frame-00001.png"));
    EXPECT_EQ(fs::file_size(folder / "emberbox.wav"), 44u + 2205u * 4);
  }
}

// At 44100 Hz the music is 2257920 sound frames, 51.2 s, long: 256 pictures at 5 a second.
TEST(Capture, WithoutALengthTheMusicPlaysOnceThrough) {
  const fs::path folder = FreshFolder("song");
  const Outcome run =
      Capture(kHeadless, "'" + folder.string() + "' --fps 5 --size 64x48 --format 0");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::exists(folder / "frame-00255.png"));
  EXPECT_FALSE(fs::exists(folder / "frame-00256.png"));
  EXPECT_EQ(fs::file_size(folder / "emberbox.wav"), 44u + 2257920u);
}

TEST(Capture, RefusesWhatItCannotUseAndSaysWhy) {
  const fs::path runs = CAPTURE_RUNS;
  fs::create_directories(runs);
  const fs::path file = runs / "a-file";
  std::ofstream(file) << "not a folder";
  const fs::path orphan = runs / "missing" / "out";
  fs::remove_all(runs / "missing");
  const fs::path used = FreshFolder("used");
  fs::create_directories(used);
  std::ofstream(used / "notes.txt") << "someone's notes";
  struct Case {
    std::string arguments;
    int code;
    std::string message;
  };
  for (const Case& c : {
           Case{"'" + file.string() + "'", 2,
                "emberbox-capture: cannot write into OUTDIR '" + file.string() +
                    "': it is not a folder\n"},
           Case{"'" + orphan.string() + "'", 2,
                "emberbox-capture: cannot write into OUTDIR '" + orphan.string() +
                    "': No such file or directory\n"},
           Case{"'" + used.string() + "'", 2,
                "emberbox-capture: cannot write into OUTDIR '" + used.string() +
                    "': it is not empty (--force writes into it all the same)\n"},
           Case{"out --fps 0", 1, "emberbox-capture: --fps 0: expected 1..240\nusage: "},
           Case{"", 1, "emberbox-capture: no OUTDIR given\nusage: "},
       }) {
    const Outcome run = Capture(kHeadless, c.arguments);
    EXPECT_EQ(run.code, c.code) << c.arguments;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
  EXPECT_EQ(ReadText(file), "not a folder");
  EXPECT_EQ(ReadText(used / "notes.txt"), "someone's notes");
  EXPECT_EQ(std::distance(fs::directory_iterator(used), fs::directory_iterator()), 1);
  const Outcome help = Capture(kHeadless, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: emberbox-capture OUTDIR", 0), 0u) << help.out;
}

// What the run would fail on is found before the first frame: --video-only without ffmpeg
// (before OUTDIR is made), a folder named like the video, a length of less than one frame.
TEST(Capture, RefusesBeforeTheFirstFrame) {
  const fs::path none = FreshFolder("never-made"), used = FreshFolder("video-folder");
  fs::create_directories(used / "emberbox.mp4");
  struct Case {
    const char* environment;
    std::string arguments;
    int code;
    std::string message;
  };
  for (const Case& c : {
           Case{kHeadless, "'" + none.string() + "' --video-only", 2,
                "emberbox-capture: --video-only needs ffmpeg and ffprobe on the PATH; "},
           Case{kHeadlessWithVideo, "'" + used.string() + "' --force --size 64x48", 1,
                "emberbox-capture: cannot write '" + (used / "emberbox.mp4").string() +
                    "': it is a folder\n"},
           Case{kHeadless, "'" + none.string() + "' --seconds 0.001", 1,
                "emberbox-capture: --seconds 0.001: shorter than one frame at 60 frames a "
                "second\n"},
       }) {
    const Outcome run = Capture(c.environment, c.arguments);
    EXPECT_EQ(run.code, c.code) << c.arguments;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
  EXPECT_FALSE(fs::exists(none));
  EXPECT_EQ(FilesIn(used), std::vector<std::string>{"emberbox.mp4"});
}

// ---------------------------------------------------------------------------------------------
// The show's shape

// The show was made for 4:3: a 640 x 360 frame holds, between black bars, exactly the frame
// a 480 x 360 capture makes, and a 360 x 480 one that of 360 x 270 between bars above and
// below. --stretch gives the whole frame to the show: the cursor then starts at the very left.
TEST(Capture, AnotherShapeKeepsTheShowInA4By3Middle) {
  struct Case {
    const char *size, *middleSize;
    int x, y;  // where the middle lies in the frame
  };
  for (const Case& c : {Case{"640x360", "480x360", 80, 0}, Case{"360x480", "360x270", 0, 105}}) {
    const fs::path folder = FreshFolder("shape"), middle = FreshFolder("shape-middle");
    const std::string options = " --seconds 20.1 --fps 5 --size ";
    ASSERT_EQ(Capture(kHeadless, "'" + folder.string() + "'" + options + c.size).code, 0);
    ASSERT_EQ(Capture(kHeadless, "'" + middle.string() + "'" + options + c.middleSize).code, 0);
    const Picture frame = Frame(folder, 100), inner = Frame(middle, 100);
    const Box show = {c.x, c.y, c.x + inner.width, c.y + inner.height};
    EXPECT_EQ(Count(frame, {0, 0, frame.width, frame.height}, IsBlack),
              frame.width * frame.height - Area(show) + Count(frame, show, IsBlack))
        << c.size << ": the bars are not all black";
    // The rasteriser's rounding moves with the viewport: a few edge pixels come out otherwise.
    int differing = 0;
    for (int y = 0; y < inner.height; y++)
      for (int x = 0; x < inner.width; x++)
        differing += std::memcmp(frame.At(c.x + x, c.y + y), inner.At(x, y), 3) != 0;
    EXPECT_LT(differing, Area(show) / 1000) << c.size << " against " << c.middleSize;
    ExpectLine(inner, 0, "at Synod 2000");
  }
  const fs::path stretched = FreshFolder("stretched");
  ASSERT_EQ(Capture(kHeadless, "'" + stretched.string() + "' --seconds 0.05 --fps 20 --size "
                    "640x360 --stretch").code, 0);
  ExpectCursorAt(Frame(stretched, 0), 0, 0);
}

// ---------------------------------------------------------------------------------------------
// The video

std::string Probe(const fs::path& video, const char* what) {
  const fs::path answer = fs::path(CAPTURE_RUNS) / (std::to_string(getpid()) + ".probe");
  const std::string command = std::string("ffprobe -v error -count_frames ") + what +
                              " -of csv=p=0 '" + video.string() + "' >'" +
                              answer.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadText(answer);
}

// Every picture is in the video, and the sound lasts as long, by either route: the pictures
// and then ffmpeg, or --video-only, which leaves nothing else behind. Both give the same
// bytes, and so does one core against all of them.
TEST(Capture, TheVideoHoldsEveryFrameAndTheSoundAsLong) {
  if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "no ffmpeg to make the video with";
  struct Case {
    const char* seconds;
    int fps;
    const char* picture;  // the video's duration and frames, as ffprobe reads them
    const char* sound;    // the sound's duration
  };
  for (const Case& c : {Case{"5", 30, "5.000000,150\n", "5.000000\n"},
                        Case{"5", 50, "5.000000,250\n", "5.000000\n"},
                        Case{"1", 7, "1.000000,7\n", "1.000000\n"}}) {
    const std::string options =
        std::string(" --seconds ") + c.seconds + " --fps " + std::to_string(c.fps) +
        " --size 320x240";
    const fs::path pictures = FreshFolder("every-frame"), direct = FreshFolder("video-only");
    const Outcome run = Capture(kHeadlessWithVideo, "'" + pictures.string() + "'" + options);
    ASSERT_EQ(run.code, 0) << run.err;
    const Outcome pipe = Capture(std::string(kHeadlessWithVideo) + " taskset -c 0",
                                 "'" + direct.string() + "'" + options + " --video-only");
    ASSERT_EQ(pipe.code, 0) << pipe.err;
    for (const fs::path& folder : {pictures, direct}) {
      const fs::path video = folder / "emberbox.mp4";
      EXPECT_EQ(Probe(video, "-select_streams v -show_entries stream=duration,nb_read_frames"),
                c.picture) << video;
      EXPECT_EQ(Probe(video, "-select_streams a -show_entries stream=duration"), c.sound) << video;
      EXPECT_EQ(Probe(video, "-show_entries stream=codec_name,profile,pix_fmt"),
                "h264,High,yuv420p\naac,LC\n") << video;
    }
    EXPECT_EQ(FilesIn(direct), std::vector<std::string>{"emberbox.mp4"});
    EXPECT_TRUE(ReadText(pictures / "emberbox.mp4") == ReadText(direct / "emberbox.mp4"))
        << c.seconds << " s at " << c.fps << " fps: the routes or the cores differ";
  }
}

// ---------------------------------------------------------------------------------------------
// What it prints

// The JPEG decoder's report goes to narration.txt, or with --verbose to standard output as it
// did before; standard error then has a line of figures, and on a terminal the progress line
// redrawn in place.
TEST(Capture, TellsProgressOnATerminalAndKeepsTheDecodersReport) {
  const std::string options = " --seconds 1 --fps 10 --size 64x48";
  const fs::path quiet = FreshFolder("quiet");
  const Outcome run = Capture(kHeadless, "'" + quiet.string() + "'" + options);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  const std::string report = ReadText(quiet / "narration.txt");
  EXPECT_NE(report.find("Verified JFIF format\n"), std::string::npos) << report;

  const fs::path verbose = FreshFolder("verbose");
  const Outcome told = Capture(kHeadless, "'" + verbose.string() + "'" + options + " --verbose");
  ASSERT_EQ(told.code, 0) << told.err;
  EXPECT_EQ(told.out, report);
  EXPECT_FALSE(fs::exists(verbose / "narration.txt"));

  // script(1) runs the capture on a terminal of its own and passes on what it shows.
  const fs::path shown = FreshFolder("shown");
  const Outcome terminal = Shell("env -u DISPLAY script -qec \"env PATH=/nonexistent '" +
                                 std::string(CAPTURE_EXECUTABLE) + "' '" + shown.string() + "'" +
                                 options + "\" /dev/null");
  ASSERT_EQ(terminal.code, 0) << terminal.err;
  EXPECT_NE(terminal.out.find("\remberbox-capture: frame 10 of 10, "), std::string::npos)
      << terminal.out;
  EXPECT_NE(terminal.out.find(" frames/s, 0:00 left"), std::string::npos) << terminal.out;
}

// ---------------------------------------------------------------------------------------------
// ffmpeg's failures

// A folder holding an ffmpeg of the test's own, which runs `body` with its output file as $out,
// and the real ffprobe.
std::string FakeFfmpeg(const char* name, const std::string& body) {
  const fs::path folder = fs::path(CAPTURE_RUNS) / "fake" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "ffmpeg") << "#!/bin/sh\nfor out; do :; done\nout=${out#file:}\n"
                                   << body << "\n";
  fs::permissions(folder / "ffmpeg", fs::perms::owner_all, fs::perm_options::add);
  fs::create_symlink("/usr/bin/ffprobe", folder / "ffprobe");
  return "env -u DISPLAY PATH='" + folder.string() + ":/usr/bin:/bin'";
}

// Nothing false: a video ffmpeg left empty or cut short (a disk full while it wrote its
// index) is refused although ffmpeg exited with 0, and ffmpeg ended by a signal is said to be;
// the pictures and the sound stay, and no video takes the name.
TEST(Capture, AVideoIsKeptOnlyWhenItHoldsEveryFrame) {
  if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "no ffmpeg to make the video with";
  // ffmpeg's own videos of 35 and 4 frames, the first cut short before its index.
  const std::string test = "/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=7:d=";
  const std::string cut = test + "5 -c:v libx264 -f mp4 \"$out\" && truncate -s 8192 \"$out\"";
  const std::string fewer =
      test + "0.43 -f lavfi -i sine=d=1 -c:v libx264 -c:a aac -f mp4 \"$out\"";
  struct Case {
    std::string environment, options, message;
  };
  for (const Case& c : {
           Case{FakeFfmpeg("silent", "exit 0"), "", "ffmpeg left no whole video: ffprobe"},
           Case{FakeFfmpeg("cut", cut), "", "ffmpeg left no whole video: ffprobe"},
           Case{FakeFfmpeg("fewer", fewer), "",
                "ffmpeg left a video of 4 frames and "},
           Case{FakeFfmpeg("exits", "exit 3"), "", "failed with exit code 3; the frames and"},
           // A size limit kills ffmpeg, not the capture: its sound file stays far below it.
           Case{"ulimit -f 8; " + std::string(kHeadlessWithVideo), " --video-only --rate 1024 "
                "--format 0", "/usr/bin/ffmpeg was ended by signal 25 (File size limit exceeded)"},
       }) {
    const fs::path folder = FreshFolder("refused-video");
    const Outcome run =
        Capture(c.environment, "'" + folder.string() + "' --seconds 1 --fps 7" + c.options);
    EXPECT_EQ(run.code, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    const std::vector<std::string> files = FilesIn(folder);
    EXPECT_EQ(std::count(files.begin(), files.end(), "emberbox.mp4"), 0) << c.message;
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& name) { return name[0] == '.'; }), 0)
        << c.message << ": a temporary file is left";
    if (c.options.empty()) {
      EXPECT_EQ(files.size(), 9u) << c.message;  // 7 pictures, the sound and the report
    }
  }
}

// Ended while ffmpeg works, the capture ends ffmpeg too and waits for it, so that nothing goes
// on writing into the removed temporary file; it then ends of the signal as it would.
TEST(Capture, ASignalEndsFfmpegWithTheCapture) {
  const fs::path runs = CAPTURE_RUNS;
  const std::string pid = (runs / "fake-ffmpeg.pid").string();
  const std::string environment = FakeFfmpeg(
      "slow", "echo $$ >'" + pid + ".new'; mv '" + pid + ".new' '" + pid + "'; exec sleep 60");
  for (const char* route : {"", " --video-only"}) {
    const fs::path folder = FreshFolder("signalled");
    fs::remove(pid);
    const fs::path script = runs / "signalled.sh";
    std::ofstream(script) << environment << " '" CAPTURE_EXECUTABLE "' '" << folder.string()
                          << "' --seconds 1 --fps 7" << route << " & capture=$!\n"
                          << "i=0; while [ ! -s '" << pid << "' ] && [ $i -lt 400 ]; do\n"
                          << "  sleep 0.05; i=$((i + 1))\n"
                          << "done\n"
                          << "kill -TERM $capture; wait $capture; echo $?\n"
                          << "kill -0 $(cat '" << pid << "') 2>/dev/null && echo ffmpeg runs\n"
                          << "true\n";
    const Outcome run = Shell("sh '" + script.string() + "'");
    EXPECT_EQ(run.out, "143\n") << route << run.err;
    const std::vector<std::string> files = FilesIn(folder);
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& name) { return name[0] == '.'; }), 0)
        << route << ": a temporary file is left";
  }
}

}  // namespace
