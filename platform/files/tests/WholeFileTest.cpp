/*
 * Tests for kvp::ReplaceFile and kvp::ReadWholeFile, run in a scratch folder that KV_DRIVE_C maps
 * to drive C. SetUp empties the folder before every test and writes old.dat with known contents.
 * Each case checks the FileResult's failed step and osError, then reads the target back. Replace
 * cases also check that no "<name>.part" is left behind. Failures come from an injected write
 * limit, a reader that denies writers, missing or folder targets, a lowered RLIMIT_FSIZE, and
 * names measured against pathconf's limit.
 */
#include <platform/afxfile.h>
#include <platform/files.h>
#include <platform/wholefile.h>

#include <kvtest/PlatformGlobals.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Step = kvp::FileResult::Step;

// Reads the file as raw bytes into a string; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class WholeFileTest : public kvtest::PlatformTest {
 protected:
  void SetUp() override {
    kvtest::PlatformTest::SetUp();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The folder is removed and created again, so every test starts with old.dat as its only file.
    root_ = std::string(cwd) + "/wholefile";
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    // Maps "C:\\" to the scratch folder, so "C:\\old.dat" names root_/old.dat.
    setenv("KV_DRIVE_C", root_.c_str(), 1);
    std::ofstream(root_ + "/old.dat", std::ios::binary) << "the old contents";
  }
  void TearDown() override {
    unsetenv("KV_DRIVE_C");
    kvtest::PlatformTest::TearDown();
  }
  kvp::FileResult Replace(const char* path, const std::string& bytes) {
    return kvp::ReplaceFile(path, bytes.data(), bytes.size());
  }
  std::string root_;
};

TEST_F(WholeFileTest, ReplacingWritesTheNewContentsAndLeavesNoTemporaryFile) {
  // The mode is set before the replace so that the stat after the loop shows the replacement kept
  // it.
  chmod((root_ + "/old.dat").c_str(), 0640);
  struct Case {
    const char* path;
    const char* file;
  };
  // The first case overwrites an existing file and the second creates one.
  const Case cases[] = {{"C:\\old.dat", "/old.dat"}, {"C:\\new.dat", "/new.dat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string big(3 << 20, 'x');  // more than one write call
    const kvp::FileResult result = Replace(c.path, "fresh" + big);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.osError, 0);
    EXPECT_EQ(Slurp(root_ + c.file), "fresh" + big);
    EXPECT_FALSE(std::filesystem::exists(root_ + c.file + ".part"));
  }
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/old.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replacement keeps the old file's permissions
}

// Every way a save can fail leaves the old file as it was and no temporary file behind.
TEST_F(WholeFileTest, AFailedReplaceLeavesTheOldFileIntact) {
  struct Case {
    const char* name;
    const char* path;
    long long failAfter;  // -1: no injected failure
    bool holdTarget;      // another open that denies writers holds the old file
    Step step;
    LONG osError;
  };
  // Failing after 1 << 20 bytes of the 2 << 20 byte payload fails mid-save, after some data was
  // already written.
  const Case cases[] = {
      {"disk full on the first write", "C:\\old.dat", 0, false, Step::kWrite, ERROR_DISK_FULL},
      {"disk full after the first chunk", "C:\\old.dat", 1 << 20, false, Step::kWrite, ERROR_DISK_FULL},
      {"target held by a reader", "C:\\old.dat", -1, true, Step::kOpen, ERROR_SHARING_VIOLATION},
      {"missing folder", "C:\\nowhere\\old.dat", -1, false, Step::kOpen, ERROR_PATH_NOT_FOUND},
      {"target is a folder", "C:\\", -1, false, Step::kOpen, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is set on every pass so that an earlier case's injection does not reach a later
    // one.
    kvp::testing::FailReplaceFileWritesAfter(c.failAfter);
    CFile reader;
    if (c.holdTarget) {
      ASSERT_TRUE(reader.Open("C:\\old.dat", CFile::modeRead | CFile::shareDenyWrite));
    }
    const kvp::FileResult result = Replace(c.path, std::string(2 << 20, 'n'));
    // Called right after the replace so that no case keeps old.dat held while the checks read it.
    reader.Abort();
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.failed, c.step);
    EXPECT_EQ(result.osError, c.osError);
    EXPECT_EQ(Slurp(root_ + "/old.dat"), "the old contents");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/old.dat.part"));
  }
}

// A real write error from the system (the file-size limit), not the injected one.
TEST_F(WholeFileTest, AWriteTheSystemRefusesLeavesTheOldFileIntact) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // A 4096-byte limit against a 64 << 10 (65536) byte payload makes the system refuse a write
  // partway through.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const kvp::FileResult result = Replace("C:\\old.dat", std::string(64 << 10, 'n'));
  // The limit and handler are put back at once, so the rest of the run writes without the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result.failed, Step::kWrite);
  EXPECT_EQ(result.osError, ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(Slurp(root_ + "/old.dat"), "the old contents");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/old.dat.part"));
}

// A name the file system takes is saved whole, also one so long that "<name>.part" would not be
// taken; a longer one fails at the open with the system's reason for it, not with a failing device.
TEST_F(WholeFileTest, ANameTooLongForTheFileSystemIsRefusedWithItsReason) {
  // With a limit of 255, for example, the cases are names of 250, 251, 255, 256 and 300 bytes.
  const long nameMax = pathconf(root_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(nameMax, 10);
  struct Case {
    size_t length;  // of the name, in bytes, extension included
    Step step;
    LONG osError;
  };
  const Case cases[] = {
      {static_cast<size_t>(nameMax) - 5, Step::kNone, 0},  // the longest name that takes ".part"
      {static_cast<size_t>(nameMax) - 4, Step::kNone, 0},
      {static_cast<size_t>(nameMax), Step::kNone, 0},
      {static_cast<size_t>(nameMax) + 1, Step::kOpen, ERROR_FILENAME_EXCED_RANGE},
      {300, Step::kOpen, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Four bytes go to ".osg", so the whole name is c.length bytes; 250 gives 246 'n's plus the
    // extension.
    const std::string name = std::string(c.length - 4, 'n') + ".osg";
    const kvp::FileResult written = Replace(("C:\\" + name).c_str(), "signals");
    EXPECT_EQ(written.failed, c.step);
    EXPECT_EQ(written.osError, c.osError);
    std::vector<uint8_t> out;
    // The bound of 100 is larger than the 7 bytes of "signals", so a successful read returns the
    // whole file.
    const kvp::FileResult read = kvp::ReadWholeFile(("C:\\" + name).c_str(), 100, out);
    EXPECT_EQ(read.failed, c.step);
    EXPECT_EQ(read.osError, c.osError);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.step == Step::kNone ? "signals" : "");
    // Only the target and the old file are left in the folder.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{"old.dat"};
    if (c.step == Step::kNone) expected.insert(expected.begin(), name);
    EXPECT_EQ(files, expected);
    // The saved file is removed so that the next case's listing starts from old.dat alone.
    if (c.step == Step::kNone) std::filesystem::remove(root_ + "/" + name);
  }
  char text[256] = {};
  // Checks that the system message for this error reads as the name-length reason, not a device
  // failure.
  ASSERT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr,
                          ERROR_FILENAME_EXCED_RANGE, 0, text, sizeof text, nullptr),
            0u);
  EXPECT_STREQ(text, "The filename or extension is too long.");
}

TEST_F(WholeFileTest, ReadingStopsAtTheBoundAndReportsAMissingFile) {
  struct Case {
    const char* path;
    size_t maxBytes;
    Step step;
    LONG osError;
    std::string bytes;
  };
  const Case cases[] = {
      {"C:\\old.dat", 1000, Step::kNone, 0, "the old contents"},
      {"C:\\old.dat", 7, Step::kNone, 0, "the old"},
      {"C:\\missing.dat", 1000, Step::kOpen, ERROR_FILE_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.maxBytes));
    // out starts non-empty so the check shows the read replaces its contents, leaving it empty
    // when the open fails.
    std::vector<uint8_t> out{1, 2, 3};
    const kvp::FileResult result = kvp::ReadWholeFile(c.path, c.maxBytes, out);
    EXPECT_EQ(result.failed, c.step);
    EXPECT_EQ(result.osError, c.osError);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
  }
}

}  // namespace
