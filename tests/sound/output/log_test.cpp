// The sound log. Each case writes from a child process, which starts like a new run of the
// program: the first line creates the file, later lines append.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
          if (home) setenv("HOME", home, 1);
          else unsetenv("HOME");
          for (int i = 0; i < lines; ++i) WriteLog("Found device : %s %d\n", "Device", i);
          std::fprintf(stderr, "still running\n");
          std::exit(0);
        },
        testing::ExitedWithCode(0), stderrPattern);
  }
  std::string scratch;
};

TEST_F(SoundLogDeathTest, FirstLineOfARunReplacesTheLogAndLaterLinesAppend) {
  // Neither "state" nor "nested" exists yet, so the first line has to create the whole chain of
  // directories.
  std::string state = scratch + "/state/nested";
  std::string log = state + "/emberbox/logfile.txt";
  RunWriting(state.c_str(), "/nonexistent", 3, "^still running\n$");
  EXPECT_EQ(ReadText(log),
            "Found device : Device 0\nFound device : Device 1\nFound device : Device 2\n");
  // The exact comparison below tells replacing from appending: a run that appended would leave
  // four lines, not one.
  RunWriting(state.c_str(), "/nonexistent", 1, "^still running\n$");
  EXPECT_EQ(ReadText(log), "Found device : Device 0\n") << "an earlier run's log is replaced";
}

TEST_F(SoundLogDeathTest, WithoutAnAbsoluteStateHomeTheLogGoesUnderHome) {
  // Unset, empty and relative values must all lead to HOME. The cast gives the list one element
  // type, which a bare nullptr would prevent.
  for (const char* stateHome : {static_cast<const char*>(nullptr), "", "relative/state"}) {
    RunWriting(stateHome, scratch.c_str(), 1, "");
    std::string log = scratch + "/.local/state/emberbox/logfile.txt";
    EXPECT_EQ(ReadText(log), "Found device : Device 0\n") << (stateHome ? stateHome : "unset");
    // Without this, a log left by the previous value would satisfy the comparison even if the next
    // run wrote nothing.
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
}

// Without an absolute XDG_STATE_HOME, a HOME that gives no folder is named as the reason.
TEST_F(SoundLogDeathTest, AHomeThatGivesNoFolderIsSaidOnceWithWhatIsWrongWithIt) {
  struct Case {
    const char* home;
    const char* reason;
  };
  for (const Case& c : {Case{nullptr, "HOME is not set"}, Case{"", "HOME is empty"},
                        Case{"relative", "HOME is not an absolute path"}}) {
    const std::string said = std::string("^KSS: cannot find a state directory for 'logfile.txt' \\(") +
                             c.reason + "\\); going on without a log\nstill running\n$";
    RunWriting("relative/state", c.home, 2, said.c_str());
  }
}

TEST_F(SoundLogDeathTest, AMissingStateDirectoryIsMadeForTheUserAlone) {
  const std::string state = scratch + "/fresh";
  RunWriting(state.c_str(), "/nonexistent", 1, "^still running\n$");
  struct stat info;
  ASSERT_EQ(stat((state + "/emberbox").c_str(), &info), 0);
  // The mask drops the file type bits. Exact equality matters: a directory made with the common
  // 0755 would fail.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// What others may have put in the log's way: each is said once, written through never, and the
// run goes on. Every stand-in lives in the scratch directory.
TEST_F(SoundLogDeathTest, AFolderOrLogOthersCouldHavePlantedIsRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    // Called once the folder exists with mode 0700; changes one thing in it, or in the folder
    // itself, that must lead to the refusal in `says`.
    void (*plant)(const std::string& folder, const std::string& victim);
    const char* says;
  };
  const Case cases[] = {
      {"link", [](const std::string& folder, const std::string& victim) {
         ASSERT_EQ(symlink(victim.c_str(), (folder + "/logfile.txt").c_str()), 0);
       }, "create '.*/logfile.txt' \\(it is a symbolic link\\)"},
      {"dangling-link", [](const std::string& folder, const std::string& victim) {
         // The target does not exist, so opening through the link would create it; the FileExists
         // check at the end of the loop looks for that.
         ASSERT_EQ(symlink((victim + "-not-yet").c_str(), (folder + "/logfile.txt").c_str()), 0);
       }, "create '.*/logfile.txt' \\(it is a symbolic link\\)"},
      {"fifo", [](const std::string& folder, const std::string&) {
         // A plain blocking open for writing would wait here for a reader, so the child must get
         // past the fifo to print its last line.
         ASSERT_EQ(mkfifo((folder + "/logfile.txt").c_str(), 0600), 0);
       }, "create '.*/logfile.txt' \\(it is not a regular file\\)"},
      {"open-folder", [](const std::string& folder, const std::string&) {
         ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
       }, "use the directory of '.*/logfile.txt' \\(others can write to it\\)"},
      {"group-folder", [](const std::string& folder, const std::string&) {
         ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
       }, "use the directory of '.*/logfile.txt' \\(others can write to it\\)"},
      {"foreign-folder", [](const std::string& folder, const std::string&) {
         // The mode stays 0700, so the owner alone can be the reason for the refusal.
         ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
       }, "use the directory of '.*/logfile.txt' \\(it belongs to another user\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "foreign-folder" && geteuid() != 0) continue;  // root's alone
    const std::string state = scratch + "/" + c.name;
    const std::string folder = state + "/emberbox";
    const std::string victim = scratch + "/" + c.name + "-victim";
    // chmod sets the mode whatever the umask is, so the folder starts out acceptable and only the
    // planted change can cause the refusal.
    ASSERT_EQ(system(("mkdir -p '" + folder + "' && chmod 700 '" + folder + "'").c_str()), 0);
    { std::ofstream(victim) << "not the log's"; }
    c.plant(folder, victim);
    RunWriting(state.c_str(), "/nonexistent", 3,
               (std::string("^KSS: cannot ") + c.says + "; going on without a log\nstill running\n$")
                   .c_str());
    EXPECT_EQ(ReadText(victim), "not the log's");
    EXPECT_FALSE(FileExists(victim + "-not-yet"));
  }
}

// A link put in place of the log while a run writes it: the next line is not written through.
TEST_F(SoundLogDeathTest, ALinkPutInPlaceOfTheLogMidRunIsNotFollowed) {
  const std::string log = scratch + "/emberbox/logfile.txt";
  const std::string victim = scratch + "/victim";
  // All three writes share one child because a new run would start the log afresh. Exit code 3
  // marks a link that could not be made, and the third write shows that the message is not
  // repeated.
  EXPECT_EXIT(
      {
        setenv("XDG_STATE_HOME", scratch.c_str(), 1);
        WriteLog("first\n");
        { std::ofstream(victim) << "not the log's"; }
        std::remove(log.c_str());
        if (symlink(victim.c_str(), log.c_str()) != 0) std::exit(3);
        WriteLog("second\n");
        WriteLog("third\n");
        std::fprintf(stderr, "still running\n");
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "^KSS: cannot open '.*/logfile.txt' \\(it is a symbolic link\\); going on without a "
      "log\nstill running\n$");
  EXPECT_EQ(ReadText(victim), "not the log's");
}

// A run of the sound system as the show makes it: the device list, then optionally the first
// real device at 44100 Hz 16-bit stereo with a 1000 ms buffer. Exits 0 when every call succeeded.
[[noreturn]] void RunSoundSystem(const char* stateHome, bool start) {
  setenv("XDG_STATE_HOME", stateHome, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The && chains stop at the first call that fails; the exit code then becomes 3, though "still
  // running" is printed either way.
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
  // The sizes follow from the format: 2 channels of 2 bytes align to 4, and 44100 * 4 bytes for
  // 1000 ms give 176400.
  EXPECT_EQ(ReadText(log),
            "Found device : System audio output device\n"
            "buffer_size: 176400\n"
            "channels: 2\n"
            "frequency: 44100\n"
            "block align: 4\n"
            "bits per sample: 16\n");
  // Only lists the devices, so the stream's lines from the run before must be gone.
  EXPECT_EXIT(RunSoundSystem(scratch.c_str(), false), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadText(log), "Found device : System audio output device\n")
      << "the next run's log replaces it";
}

TEST_F(SoundLogDeathTest, RunWithAnUnwritableStateDirectoryStillPlays) {
  std::string blocker = scratch + "/blocker";
  std::fclose(std::fopen(blocker.c_str(), "w"));
  // Exit code 0 requires every sound call to succeed, not merely the process to survive without
  // its log.
  EXPECT_EXIT(RunSoundSystem(blocker.c_str(), true), testing::ExitedWithCode(0),
              "^KSS: cannot create the directory of .*; going on without a log\nstill running\n$");
}

}  // namespace
