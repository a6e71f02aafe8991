/*
 * Tests the Windows-style file calls (copy, folders, attributes, deletion, current directory and
 * the application data folder) against a scratch folder that drive C is mapped to. SetUp gives
 * every test an empty folder, so each outcome depends only on what that test writes. Results are
 * checked through the call's return value and GetLastError, and through the real Linux files seen
 * via root_ or MapPath.
 */
#include <platform/files.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads a file as raw bytes. A file that is not there yields an empty string, which the failing
// copy cases expect for targets that were never made.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FileOpsTest : public ::testing::Test {
 protected:
  // Points KV_DRIVE_C at root_, so "C:\\X.dat" names root_ + "/X.dat".
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    root_ = std::string(cwd) + "/fileops";
    // The folder is removed before it is made again, so files left by an earlier run (such as
    // Existing.dat) cannot change a case's outcome.
    ASSERT_EQ(system(("rm -rf " + root_ + " && mkdir -p " + root_).c_str()), 0);
    setenv("KV_DRIVE_C", root_.c_str(), 1);
  }
  // Without the variable, drive C maps to the default root again for the tests that follow.
  void TearDown() override { unsetenv("KV_DRIVE_C"); }
  std::string root_;
};

TEST_F(FileOpsTest, CopyFileKeepsAnExistingTargetWhenAsked) {
  std::ofstream(root_ + "/CustomSet.dat", std::ios::binary) << "fresh";
  std::ofstream(root_ + "/Existing.dat", std::ios::binary) << "user's own";
  struct Case {
    const char* from;
    const char* to;
    BOOL failIfExists;
    BOOL ok;
    DWORD error;
    const char* targetAfter;
  };
  // A missing source gives ERROR_FILE_NOT_FOUND and a missing target folder gives
  // ERROR_PATH_NOT_FOUND. With failIfExists TRUE an existing target keeps the user's contents;
  // with FALSE it is overwritten.
  const Case cases[] = {
      {"C:\\CustomSet.dat", "C:\\Existing.dat", TRUE, FALSE, ERROR_FILE_EXISTS, "user's own"},
      {"C:\\CustomSet.dat", "C:\\Copy.dat", TRUE, TRUE, 0, "fresh"},
      {"C:\\CustomSet.dat", "C:\\Existing.dat", FALSE, TRUE, 0, "fresh"},
      {"C:\\Missing.dat", "C:\\Other.dat", FALSE, FALSE, ERROR_FILE_NOT_FOUND, ""},
      {"C:\\CustomSet.dat", "C:\\NoFolder\\Copy.dat", TRUE, FALSE, ERROR_PATH_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    // Cleared so that an error left by an earlier case cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(CopyFile(c.from, c.to, c.failIfExists), c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    // Checked for failures too: a refused copy leaves the old contents, and a copy that never ran
    // leaves no file (an empty string).
    EXPECT_EQ(Slurp(kvp::MapPath(c.to)), c.targetAfter);
  }
}

TEST_F(FileOpsTest, FoldersAttributesAndDeletion) {
  EXPECT_TRUE(CreateDirectory("C:\\NORVIK", nullptr));
  SetLastError(0);
  EXPECT_FALSE(CreateDirectory("C:\\NORVIK", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // A missing parent folder is not made on the way, so "C:\\A\\B" fails.
  EXPECT_FALSE(CreateDirectory("C:\\A\\B", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributes("C:\\NORVIK") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);

  // Written straight through root_ to show that the mapped name and the Linux name are the same
  // file.
  std::ofstream(root_ + "/NORVIK/file.txt") << "x";
  EXPECT_EQ(GetFileAttributes("C:\\NORVIK\\file.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(SetFileAttributes("C:\\NORVIK\\file.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributes("C:\\NORVIK\\file.txt"), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(SetFileAttributes("C:\\NORVIK\\file.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes("C:\\NORVIK\\nothing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  EXPECT_FALSE(RemoveDirectory("C:\\NORVIK"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  // A folder given to DeleteFile is refused with ERROR_ACCESS_DENIED and is not removed.
  EXPECT_FALSE(DeleteFile("C:\\NORVIK"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DeleteFile("C:\\NORVIK\\file.txt"));
  EXPECT_FALSE(DeleteFile("C:\\NORVIK\\file.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectory("C:\\NORVIK"));
}

TEST_F(FileOpsTest, CurrentDirectoryAndTheApplicationDataFolder) {
  char saved[MAX_PATH];
  // The current directory is saved and restored, so relative paths used by other tests are not
  // changed.
  ASSERT_GT(GetCurrentDirectory(sizeof saved, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectory("C:\\"));
  char buf[MAX_PATH];
  const DWORD n = GetCurrentDirectory(sizeof buf, buf);
  EXPECT_EQ(std::string(buf, n), root_);
  // For a 3-byte buffer the call returns the size needed, counting the terminating null:
  // root_.size() + 1.
  EXPECT_EQ(GetCurrentDirectory(3, buf), DWORD(root_.size() + 1));  // too small: the size needed
  ASSERT_TRUE(SetCurrentDirectory(saved));

  // A fresh account's data folder (and the folders above it) is made at the first ask, with or
  // without the create flag: a user's profile folders are always there for its programs.
  const std::string data = root_ + "/profile/.local/share";
  // XDG_DATA_HOME points to folders that do not exist yet under root_, so the first ask has to
  // make them.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  ASSERT_TRUE(SHGetSpecialFolderPath(0, buf, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(std::string(buf), data);
  EXPECT_EQ(GetFileAttributes(data.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(SHGetSpecialFolderPath(0, buf, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(std::string(buf), data);
  // One that cannot be made (a file stands where a folder would be) is not found.
  const std::string blocked = root_ + "/plain-file";
  { std::ofstream(blocked) << "x"; }
  // Nothing can be made below a regular file, so the folder cannot exist.
  setenv("XDG_DATA_HOME", (blocked + "/share").c_str(), 1);
  EXPECT_FALSE(SHGetSpecialFolderPath(0, buf, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  ASSERT_TRUE(SHGetSpecialFolderPath(0, buf, CSIDL_APPDATA, FALSE));
  // The system appends its own folders with backslashes.
  const std::string norvik = std::string(buf) + "\\NORVIK";
  EXPECT_TRUE(CreateDirectory(norvik.c_str(), nullptr));
  EXPECT_EQ(GetFileAttributes((data + "/NORVIK").c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
