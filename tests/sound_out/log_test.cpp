// The sound log. Each case writes from a child process, which starts like a new run of the
// program: the first line creates the file, later lines append.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "scratch_dir.h"
#include "sound/kss.h"
#include "sound/output/drivers.h"

namespace {

class SoundLogDeathTest : public testing::Test {
 protected:
  void SetUp() override { scratch = MakeScratchDirectory(); }

  // Runs one "program run" writing the given lines with XDG_STATE_HOME set as asked.
  void RunWriting(const char* stateHome, const char* home, int lines, const char* stderrPattern) {
    EXPECT_EXIT(
        {
          if (stateHome) setenv("XDG_STATE_HOME", stateHome, 1);
          else unsetenv("XDG_STATE_HOME");
          setenv("HOME", home, 1);
          for (int i = 0; i < lines; ++i) WriteLog("Found device : %s %d\n", "Device", i);
          std::fprintf(stderr, "still running\n");
          std::exit(0);
        },
        testing::ExitedWithCode(0), stderrPattern);
  }
  std::string scratch;
};

TEST_F(SoundLogDeathTest, FirstLineOfARunReplacesTheLogAndLaterLinesAppend) {
  std::string state = scratch + "/state/nested";
  std::string log = state + "/emberbox/logfile.txt";
  RunWriting(state.c_str(), "/nonexistent", 3, "^still running\n$");
  EXPECT_EQ(ReadText(log),
            "Found device : Device 0\nFound device : Device 1\nFound device : Device 2\n");
  RunWriting(state.c_str(), "/nonexistent", 1, "^still running\n$");
  EXPECT_EQ(ReadText(log), "Found device : Device 0\n") << "an earlier run's log is replaced";
}

TEST_F(SoundLogDeathTest, WithoutAnAbsoluteStateHomeTheLogGoesUnderHome) {
  for (const char* stateHome : {static_cast<const char*>(nullptr), "", "relative/state"}) {
    RunWriting(stateHome, scratch.c_str(), 1, "");
    std::string log = scratch + "/.local/state/emberbox/logfile.txt";
    EXPECT_EQ(ReadText(log), "Found device : Device 0\n") << (stateHome ? stateHome : "unset");
    std::remove(log.c_str());
  }
}

TEST_F(SoundLogDeathTest, UnwritableStateDirectoryIsReportedOnceAndTheRunGoesOn) {
  // A plain file where the directory should be: not writable even for root.
  std::string blocker = scratch + "/blocker";
  std::fclose(std::fopen(blocker.c_str(), "w"));
  RunWriting(blocker.c_str(), "/nonexistent", 3,
             "^KSS: cannot create the directory of '.*/blocker/emberbox/logfile.txt' \\(Not a "
             "directory\\); going on without a log\nstill running\n$");
  RunWriting(nullptr, "relative", 2,
             "^KSS: cannot find a state directory for 'logfile.txt' .*\nstill running\n$");
}

// A run of the sound system as the show makes it: the device list, then optionally the first
// real device at 44100 Hz 16-bit stereo with a 1000 ms buffer. Exits 0 when every call succeeded.
[[noreturn]] void RunSoundSystem(const char* stateHome, bool start) {
  setenv("XDG_STATE_HOME", stateHome, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  bool ok = KSS_EnumerateDevices() == 1 && KSS_GetDeviceCount() == 2;
  if (ok && start) {
    ok = KSS_SetDevice(1) == 1 && KSS_PreInit(300, 1000, 1, 2048) == 1 &&
         KSS_Init(nullptr, KSS_FORMAT_16BIT_STEREO, 44100, 32) == 1 && KSS_Shutdown() == 1;
  }
  std::fprintf(stderr, "still running\n");
  std::exit(ok ? 0 : 3);
}

TEST_F(SoundLogDeathTest, RunLogsItsDevicesAndTheStreamFormat) {
  std::string log = scratch + "/emberbox/logfile.txt";
  EXPECT_EXIT(RunSoundSystem(scratch.c_str(), true), testing::ExitedWithCode(0),
              "^still running\n$");
  EXPECT_EQ(ReadText(log),
            "Found device : System audio output device\n"
            "buffer_size: 176400\n"
            "channels: 2\n"
            "frequency: 44100\n"
            "block align: 4\n"
            "bits per sample: 16\n");
  EXPECT_EXIT(RunSoundSystem(scratch.c_str(), false), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadText(log), "Found device : System audio output device\n")
      << "the next run's log replaces it";
}

TEST_F(SoundLogDeathTest, RunWithAnUnwritableStateDirectoryStillPlays) {
  std::string blocker = scratch + "/blocker";
  std::fclose(std::fopen(blocker.c_str(), "w"));
  EXPECT_EXIT(RunSoundSystem(blocker.c_str(), true), testing::ExitedWithCode(0),
              "^KSS: cannot create the directory of .*; going on without a log\nstill running\n$");
}

}  // namespace
