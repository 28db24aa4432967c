// The Win32 backend's services: named signals, threads, the counter, the built-in files as
// resources, and the user's folder for the log.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/embedded_files.h"
#include "platform/signal.h"
#include "platform/thread.h"
#include "platform/user_folder.h"

#include <windows.h>

namespace {

// The name alone links the two threads: the setter is handed no pointer and opens the signal for
// itself.
TEST(Signals, SetFromAnotherThreadWakesTheWaiterOnceByName) {
  PlatformSignal* waiting = PlatformCreateSignal("Win32Test_Done");
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(PlatformWaitSignal(waiting, 50), 0) << "created not set";
  uint64_t id = 0;
  PlatformThread* setter = PlatformStartThread(
      "setter",
      [](void*) -> int32_t {
        PlatformSignal* opened = PlatformOpenSignal("Win32Test_Done");
        // A failed open shows up in the join below as 0 instead of 7.
        if (!opened) return 0;
        PlatformSetSignal(opened);
        // The setter gives up its own handle, so that after the join the waiter's is the last one
        // and closing it makes the name disappear.
        PlatformCloseSignal(opened);
        return 7;
      },
      nullptr, &id);
  ASSERT_NE(setter, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(PlatformWaitSignal(waiting, 5000), 1);
  EXPECT_EQ(PlatformJoinThread(setter), 7) << "the thread's result comes back";
  EXPECT_EQ(PlatformWaitSignal(waiting, 50), 0) << "auto-reset: one set, one wake-up";
  PlatformCloseSignal(waiting);
  EXPECT_EQ(PlatformOpenSignal("Win32Test_Done"), nullptr)
      << "gone with its last handle: a late setter finds nothing to set";
}

// The bounds are loose around the 100 ms sleep: it may end slightly early, and a busy machine may
// stretch it. At 10,000,000 counts a second, for example, 1,000,000 counts make 0.1 seconds.
TEST(Clock, CounterRunsForwardAtItsFrequency) {
  int64_t frequency = 0, before = 0, after = 0;
  ASSERT_EQ(PlatformCounterFrequency(&frequency), 1);
  ASSERT_EQ(PlatformCounter(&before), 1);
  Sleep(100);
  ASSERT_EQ(PlatformCounter(&after), 1);
  double seconds = static_cast<double>(after - before) / static_cast<double>(frequency);
  EXPECT_GT(seconds, 0.09);
  EXPECT_LT(seconds, 1.0);
  EXPECT_STREQ(PlatformCounterCall, "QueryPerformanceCounter()");
}

// The table is compared by position, so the order of its entries matters as well as their ids and
// names.
TEST(EmbeddedFiles, AreTheExecutablesResourcesOfTypeFiles) {
  ASSERT_EQ(PlatformEmbeddedFileCount, 3);
  const struct {
    int32_t id;
    const char* name;
    // Null where the contents are not compared. The length comes from strlen, so a signature here
    // cannot contain a zero byte.
    const char* start;  // the first bytes of the file
  } expected[] = {{500, "Files\\SystemFont.jpg", "\xFF\xD8\xFF"},
                  {501, "Files\\Beep.pcm", nullptr},
                  {502, "Files\\DTCHIP02.IT", "IMPM"}};
  for (int32_t i = 0; i < 3; i++) {
    const PlatformEmbeddedFile& file = PlatformEmbeddedFiles[i];
    SCOPED_TRACE(file.name);
    EXPECT_EQ(file.id, expected[i].id);
    EXPECT_STREQ(file.name, expected[i].name);
    EXPECT_EQ(file.data, nullptr) << "the bytes are resources, not arrays";
    const uint8_t* bytes = PlatformEmbeddedFileBytes(file);
    ASSERT_NE(bytes, nullptr);
    // A null module means the running executable, so the size is checked against the resource
    // itself and not a second table.
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(file.id), "FILES");
    EXPECT_EQ(SizeofResource(nullptr, resource), static_cast<DWORD>(file.size));
    if (expected[i].start) {
      EXPECT_EQ(std::memcmp(bytes, expected[i].start, std::strlen(expected[i].start)), 0);
    }
  }
  EXPECT_EQ(PlatformEmbeddedFiles[1].size, 1925);
  // No resource has the id 599, so the lookup must give null even though the entry claims a size
  // of 1.
  PlatformEmbeddedFile missing = {599, 1, "Files\\Missing", nullptr};
  EXPECT_EQ(PlatformEmbeddedFileBytes(missing), nullptr);
}

// Only works out a path and creates nothing, so the tests start without the folder. The process id
// keeps runs at the same time apart, and GetTempPathA already ends its path with a backslash.
class UserFolder : public testing::Test {
 protected:
  void SetUp() override {
    char temporary[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temporary, temporary), 0u);
    scratch = std::string(temporary) + "emberbox-test-" + std::to_string(GetCurrentProcessId());
  }
  std::string scratch;
};

TEST_F(UserFolder, IsEmberboxInTheLocalApplicationData) {
  char folder[MAX_PATH];
  const char* reason = "";
  ASSERT_EQ(PlatformUserFolder(folder, sizeof folder, &reason), 1) << reason;
  std::string path = folder;
  // The backslash and the eight letters make the 9 characters compared.
  EXPECT_EQ(path.substr(path.size() - 9), "\\Emberbox") << path;
  EXPECT_EQ(path[1], ':') << path;
  EXPECT_EQ(PlatformUserFolder(folder, 5, &reason), 0) << "a path that does not fit";
  EXPECT_STREQ(reason, "File name too long");
  EXPECT_EQ(PlatformPathSeparator, '\\');
}

// The scratch folder does not exist yet either, so the first call has three levels to make.
TEST_F(UserFolder, MakingItMakesEveryMissingLevelAndStopsAtAFileInTheWay) {
  std::string nested = scratch + "\\one\\two";
  EXPECT_EQ(PlatformMakeFolders(nested.c_str()), 0);
  EXPECT_EQ(PlatformMakeFolders(nested.c_str()), 0) << "there already";
  DWORD attributes = GetFileAttributesA(nested.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

  std::string blocker = scratch + "\\blocker";
  // Opening for writing and closing at once leaves an empty file. This relies on the scratch
  // folder made above.
  std::fclose(std::fopen(blocker.c_str(), "w"));
  EXPECT_EQ(PlatformMakeFolders(blocker.c_str()), ENOTDIR);
  // The file is refused as a middle level of the path too, not just as its last.
  EXPECT_EQ(PlatformMakeFolders((blocker + "\\below").c_str()), ENOTDIR);
  // RemoveDirectoryA takes only empty folders, so the file goes first and then the levels from the
  // innermost outwards.
  DeleteFileA(blocker.c_str());
  RemoveDirectoryA(nested.c_str());
  RemoveDirectoryA((scratch + "\\one").c_str());
  RemoveDirectoryA(scratch.c_str());
}

}  // namespace
