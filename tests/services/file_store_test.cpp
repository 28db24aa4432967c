// The file store: built-in names in any case, never from disk; loose files by path; closing;
// the copying loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "services/file_store.h"
#include "jpeg/jpeg.h"
#include "platform/embedded_files.h"
#include "tests/support/scratch/scratch_folder.h"

namespace {

// An unknown id aborts the test program, so callers may use the returned reference unchecked.
const PlatformEmbeddedFile& BuiltIn(int32_t id) {
  for (int32_t i = 0; i < PlatformEmbeddedFileCount; i++)
    if (PlatformEmbeddedFiles[i].id == id) return PlatformEmbeddedFiles[i];
  std::abort();
}

// Every test runs in a folder of its own, with loose files it writes there.
class FileStore : public testing::Test {
 protected:
  void SetUp() override {
    folder = MakeScratchFolder("file_store_test.");
    // Saved before the change of folder, since TearDown must return there. Files is made here as
    // well because fopen creates no folders.
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::filesystem::create_directory("Files");
  }
  void TearDown() override {
    // Leaving comes before removing: Windows won't delete a process's current folder, and the next
    // SetUp needs a current folder that exists.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
  static void Write(const char* path, const std::string& bytes) {
    // Binary mode writes the bytes as given; text mode on Windows would turn LF into CR LF and
    // change the size.
    FILE* file = std::fopen(path, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  std::filesystem::path folder, previous;
};

TEST_F(FileStore, BuiltInNamesMatchInAnyCaseAndAreServedFromTheExecutable) {
  const PlatformEmbeddedFile& beep = BuiltIn(501);
  const PlatformEmbeddedFile& font = BuiltIn(500);
  const PlatformEmbeddedFile& music = BuiltIn(502);
  struct Case {
    const char* name;
    const PlatformEmbeddedFile* file;
  };
  for (Case c : {Case{"Files\\Beep.pcm", &beep}, Case{"files\\beep.pcm", &beep},
                 Case{"FILES\\BEEP.PCM", &beep}, Case{"files\\systemfont.JPG", &font},
                 Case{"files\\dtchip02.it", &music}}) {
    const uint8_t* data = OpenFile(c.name);
    // Compares addresses, not contents: OpenFile must hand out the embedded bytes themselves,
    // without a copy.
    EXPECT_EQ(data, PlatformEmbeddedFileBytes(*c.file)) << c.name;
    EXPECT_EQ(GetFileSize(c.name), c.file->size) << c.name;
    CloseFile(data);
  }
  EXPECT_EQ(GetFileSize("Files\\Beep.pcm"), 1925);
}

TEST_F(FileStore, ABuiltInNameIsNeverReadFromDisk) {
  Write("Files/Beep.pcm", "a loose file of the same name");
  // On Linux a backslash is an ordinary character in a name, so this makes a second file beside
  // the Files folder; on Windows it overwrites the first. Either decoy would show in the size, 29
  // or 38 bytes instead of 1925.
  Write("Files\\Beep.pcm", "and one whose name holds the backslash");
  const uint8_t* data = OpenFile("Files\\Beep.pcm");
  EXPECT_EQ(data, PlatformEmbeddedFileBytes(BuiltIn(501)));
  EXPECT_EQ(GetFileSize("Files\\Beep.pcm"), BuiltIn(501).size);
  CloseFile(data);
}

TEST_F(FileStore, OtherNamesAreLooseFilesWithBackslashesAsSeparators) {
  Write("Files/Notes.txt", "twelve bytes");
  const uint8_t* data = OpenFile("Files\\Notes.txt");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, "twelve bytes", 12), 0);
  EXPECT_EQ(GetFileSize("Files\\Notes.txt"), 12);
  EXPECT_EQ(GetFileSize("Files/Notes.txt"), 12);
  CloseFile(data);

  EXPECT_EQ(OpenFile("Files\\Missing.txt"), nullptr);
  EXPECT_EQ(GetFileSize("Files\\Missing.txt"), 0);
  EXPECT_EQ(OpenFile("Files"), nullptr);  // a folder has no bytes to serve
  EXPECT_EQ(GetFileSize("Files"), 0);
}

TEST_F(FileStore, NamesLongerThan255CharactersAreNeverFound) {
  std::string name(256, 'n');
  // Many file systems can't hold a 256-character name, so the file made here bears its first 200
  // characters: a lookup that cut the name to that length would find it.
  Write(name.substr(0, 200).c_str(), "x");
  EXPECT_EQ(OpenFile(name.c_str()), nullptr);
  EXPECT_EQ(GetFileSize(name.c_str()), 0);
  std::string longest(255, 'n');
  Write(longest.c_str(), "x");
  const uint8_t* data = OpenFile(longest.c_str());
  EXPECT_NE(data, nullptr);
  CloseFile(data);
}

TEST_F(FileStore, ClosingLeavesBuiltInBytesAloneAndIgnoresStrangePointers) {
  const PlatformEmbeddedFile& beep = BuiltIn(501);
  const char* bytes = reinterpret_cast<const char*>(PlatformEmbeddedFileBytes(beep));
  std::string before(bytes, beep.size);
  const uint8_t* first = OpenFile("Files\\Beep.pcm");
  const uint8_t* second = OpenFile("Files\\Beep.pcm");
  CloseFile(first);
  EXPECT_EQ(std::string(bytes, beep.size), before);

  // This array lives on the stack, so a CloseFile that freed whatever it was given would be
  // freeing memory that never came from the heap.
  uint8_t stranger[4] = {1, 2, 3, 4};
  CloseFile(stranger);
  CloseFile(nullptr);
  EXPECT_EQ(stranger[0], 1);
  CloseFile(second);
  CloseFile(second);  // already closed: now unknown, so ignored
}

TEST_F(FileStore, LoadFileCopyCopiesFromTheFilesFolder) {
  int32_t length = -1;
  uint8_t* beep = LoadFileCopy("Beep.pcm", &length);
  ASSERT_NE(beep, nullptr);
  EXPECT_EQ(length, 1925);
  // Another address with equal bytes means a real copy, which the caller owns and frees with
  // delete[].
  EXPECT_NE(beep, PlatformEmbeddedFileBytes(BuiltIn(501)));
  EXPECT_EQ(std::memcmp(beep, PlatformEmbeddedFileBytes(BuiltIn(501)), length), 0);
  delete[] beep;

  // The length is given because the data starts with a zero byte; built from the bare literal, the
  // string would be empty.
  Write("Files/Loose.bin", std::string("\0\1\2", 3));
  uint8_t* loose = LoadFileCopy("Loose.bin", &length);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(loose[2], 2);
  delete[] loose;
}

TEST_F(FileStore, LoadFileCopyOfAMissingOrEmptyFileIsNullWithLengthZero) {
  Write("Files/Empty.bin", "");
  for (const char* name : {"Missing.bin", "Empty.bin"}) {
    // Reset to -1 in each round, so the zero below must have been written by the loader. A null
    // result doesn't tell a missing file from an empty one.
    int32_t length = -1;
    EXPECT_EQ(LoadFileCopy(name, &length), nullptr) << name;
    EXPECT_EQ(length, 0) << name;
  }
}

TEST_F(FileStore, LoadImageDecodesTheFontStrip) {
  RgbImage* strip = LoadImage("SystemFont.jpg");
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->width, 1376);
  ASSERT_EQ(strip->height, 32);
  auto pixel = [&](int32_t cell, int32_t x, int32_t y) {
    // Cells are 16 pixels wide and stand side by side, three bytes to a pixel. For cell 85, x 0
    // and y 1 that is pixel 1376 + 1360 = 2736, byte 8208. A width of 1376 gives 86 cells, so 85
    // is the last.
    return &strip->pixels[((y * strip->width) + cell * 16 + x) * 3];
  };
  int32_t brightestBlank = 0, dimmestCursorRed = 255, dimmestCursorGreen = 255;
  for (int32_t y = 0; y < 32; y++) {
    for (int32_t x = 0; x < 16; x++) {
      const uint8_t* blank = pixel(85, x, y);
      brightestBlank = std::max(brightestBlank, blank[0] + blank[1]);
      const uint8_t* cursor = pixel(84, x, y);
      dimmestCursorRed = std::min<int32_t>(dimmestCursorRed, cursor[0]);
      dimmestCursorGreen = std::min<int32_t>(dimmestCursorGreen, cursor[1]);
    }
  }
  // The teletype makes red + green the alpha: the blank must stay clear, the cursor opaque.
  EXPECT_LE(brightestBlank, 8);
  // JPEG is lossy, so the bounds leave some room instead of asking for exactly 0 and 255.
  EXPECT_GE(dimmestCursorRed, 240);
  EXPECT_GE(dimmestCursorGreen, 240);
  delete strip;
}

TEST_F(FileStore, LoadImageOfAnythingButAJpegIsNull) {
  Write("Files/Empty.jpg", "");
  for (const char* name : {"Beep.pcm", "Missing.jpg", "Empty.jpg"})
    EXPECT_EQ(LoadImage(name), nullptr) << name;
}

}  // namespace
