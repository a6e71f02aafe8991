// Process start and the shell: command lines with blanks, exit codes, reaping, the program
// mapping, the opener, the launcher record and program icons.
#include <platform/files.h>
#include <platform/gdi_surface.h>
#include <platform/process.h>
#include <platform/registry.h>
#include <platform/sync.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// KV_BIN_DIR lets the build say where the helper program is; without it the relative "bin" is
// used. The helper is run as "<program> exit N" and the tests expect N as its exit code.
std::string PeerPath() {
  const char* bin = getenv("KV_BIN_DIR");
  return std::string(bin ? bin : "bin") + "/tests/platform_file_peer";
}

// The stored size counts the terminating null. The key is made if it is missing.
void SetMachineValue(const char* key, const char* name, const std::string& value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

// Does nothing if the key is absent, so cleanup also works after a failed setup.
void DeleteMachineValue(const char* key, const char* name) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
  RegDeleteValue(k, name);
  RegCloseKey(k);
}

// Works on a copy because CreateProcess takes a writable command line. 0xFFFFFFFF marks a failed
// start and differs from the exit codes tested (3, 7, 9).
DWORD RunToEnd(const std::string& commandLine) {
  std::string line = commandLine;
  STARTUPINFO si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFFFFFF;
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// Writes a blank PNG of size by size pixels; the icon checks compare only its width.
void WritePng(const fs::path& path, int size) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// Gives 0 when there is no surface, so a missing icon fails the width checks.
int IconWidth(HICON icon) {
  cairo_surface_t* s = kvp::IconSurface(icon);
  return s ? cairo_image_surface_get_width(s) : 0;
}

// Machine key whose values map a Windows program path to a Linux program.
constexpr const char* kPrograms = "SOFTWARE\\KV310Platform\\Programs";
constexpr const char* kOsk = "C:\\Windows\\system32\\osk.exe";

TEST(Process, CommandLinesWithBlanksAndExitCodes) {
  const fs::path dir = fs::current_path() / "with blanks";
  fs::create_directories(dir);
  fs::remove(dir / "peer prog");
  // Removed first because create_symlink fails if the link is already there from an earlier run.
  fs::create_symlink(PeerPath(), dir / "peer prog");
  // Unquoted with blanks, a ".exe" found without its extension; quoted; arguments with quotes.
  EXPECT_EQ(RunToEnd((dir / "peer prog.exe").string() + " exit 7"), 7u);
  // A quoted program path without ".exe", and a quoted argument that has to reach the program as a
  // plain 9.
  EXPECT_EQ(RunToEnd("\"" + (dir / "peer prog").string() + "\" exit \"9\""), 9u);
  std::string missing = (dir / "nothing here.exe").string() + " exit 1";
  PROCESS_INFORMATION pi{};
  // Fails with ERROR_FILE_NOT_FOUND and leaves pi zeroed, here with no startup info at all.
  EXPECT_FALSE(CreateProcess(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(pi.hProcess, 0u);
}

TEST(Process, RunningProcessIsStillActiveAndIsReapedWithoutItsHandles) {
  // Still running when its exit code is asked for straight after the start, so STILL_ACTIVE is
  // expected.
  std::string line = "sleep 0.3";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  const pid_t pid = static_cast<pid_t>(pi.dwProcessId);
  CloseHandle(pi.hThread);
  // Both handles are closed while the child still runs, so the platform has to reap it without
  // them.
  CloseHandle(pi.hProcess);
  // No zombie is left: the child is gone from the process table soon after it ends.
  bool gone = false;
  // Polls for up to 100 × 50 ms = 5 s.
  for (int i = 0; i < 100 && !gone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gone = !fs::exists("/proc/" + std::to_string(pid));
  }
  EXPECT_TRUE(gone);
}

TEST(Process, MappedProgramsAreFoundStartedAndGiveIcons) {
  // Without the mapping the Windows program path does not exist and gives no icon.
  EXPECT_EQ(GetFileAttributes(kOsk), INVALID_FILE_ATTRIBUTES);  // none by default
  HICON icon = 0;
  EXPECT_EQ(ExtractIconEx(kOsk, 0, &icon, nullptr, 1), 0u);

  const fs::path dir = fs::current_path() / "programs";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path keyboard = dir / "keyboard";
  fs::create_symlink(PeerPath(), keyboard);
  SetMachineValue(kPrograms, kOsk, keyboard.string());
  EXPECT_NE(GetFileAttributes(kOsk), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(RunToEnd(std::string(kOsk) + " exit 3"), 3u);

  // Icon: generic, then the desktop entry's, then "<name>.png" beside the program.
  ASSERT_EQ(ExtractIconEx(kOsk, 0, &icon, nullptr, 1), 1u);
  // With neither a desktop entry nor a PNG beside the program, the generic icon is 32 pixels wide.
  EXPECT_EQ(IconWidth(icon), 32);
  DestroyIcon(icon);
  const char* dataHome = getenv("XDG_DATA_HOME");
  ASSERT_NE(dataHome, nullptr);
  fs::create_directories(fs::path(dataHome) / "applications");
  WritePng(dir / "entry-icon.png", 24);
  // The entry is named after the program file "keyboard" and gives its icon as an absolute path:
  // 24 pixels.
  std::ofstream(fs::path(dataHome) / "applications" / "keyboard.desktop")
      << "[Desktop Entry]\nName=Keyboard\nExec=keyboard\nIcon=" << (dir / "entry-icon.png").string() << "\n";
  ASSERT_EQ(ExtractIconEx(kOsk, 0, &icon, nullptr, 1), 1u);
  EXPECT_EQ(IconWidth(icon), 24);
  DestroyIcon(icon);
  // A "keyboard.png" beside the program is taken over the desktop entry: 20 pixels.
  WritePng(dir / "keyboard.png", 20);
  ASSERT_EQ(ExtractIconEx(kOsk, 0, &icon, nullptr, 1), 1u);
  EXPECT_EQ(IconWidth(icon), 20);
  DestroyIcon(icon);
  DeleteMachineValue(kPrograms, kOsk);
  fs::remove(fs::path(dataHome) / "applications" / "keyboard.desktop");
}

// EndProcessNow ends the process with its code at once: what a C stream holds is written and a
// registry value set just before is in the store, but no exit handler or static destructor runs.
TEST(Process, EndProcessNowKeepsStreamsAndRegistryAndRunsNoExitHandlers) {
  const std::string output = fs::absolute("end_now.txt").string();
  const std::string marker = fs::absolute("end_now_handler_ran").string();
  fs::remove(output);
  fs::remove(marker);
  // Static, so that the atexit lambda, which captures nothing, can reach it.
  static std::string markerPath;
  markerPath = marker;
  const pid_t child = fork();
  // EndProcessNow does not return, so the child never runs the parent's checks below.
  if (child == 0) {
    std::atexit([] { std::ofstream(markerPath) << "ran"; });
    FILE* out = std::fopen(output.c_str(), "w");
    std::fputs("buffered", out);  // no newline, no flush: still in the stream's buffer
    HKEY key = 0;
    RegCreateKey(HKEY_CURRENT_USER, "Software\\EndNowTest", &key);
    const DWORD value = 42;
    RegSetValueEx(key, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    kvp::EndProcessNow(7);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // No marker file means the atexit handler did not run.
  EXPECT_FALSE(fs::exists(marker)) << "an exit handler ran";
  std::ifstream in(output);
  // The unflushed text is in the file, so the stream's buffer was written before the end.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "buffered");
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\EndNowTest", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value, type = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Value", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 42u);
  RegCloseKey(key);
  RegDeleteKey(HKEY_CURRENT_USER, "Software\\EndNowTest");
}

TEST(Process, RecordedLaunchesDoNotRun) {
  // While recording, a start is stored instead of run, and its process handle is signalled at
  // once.
  kvp::RecordLaunches(true);
  const fs::path marker = fs::current_path() / "never-made";
  std::string line = "touch \"" + marker.string() + "\"";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\", nullptr, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  auto starts = kvp::RecordedLaunches();
  kvp::RecordLaunches(false);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(fs::path(starts[0].executable).filename(), "touch");
  // The quotes around the path are removed and the path becomes a single argument.
  EXPECT_EQ(starts[0].args, std::vector<std::string>{marker.string()});
  EXPECT_EQ(starts[0].commandLine, line);
  EXPECT_FALSE(fs::exists(marker));
}

TEST(Shell, OpenGoesThroughTheConfiguredOpener) {
  const fs::path doc = fs::current_path() / "report.pdf";
  std::ofstream(doc) << "%PDF-";
  kvp::RecordLaunches(true);
  // The opener is the program "true", which ends at once without doing anything.
  SetMachineValue("SOFTWARE\\KV310Platform", "Opener", "true");
  EXPECT_GT(ShellExecute(0, "open", doc.c_str(), nullptr, nullptr, 1), 32u);
  // A missing document gives SE_ERR_FNF and is not recorded as a launch.
  EXPECT_EQ(ShellExecute(0, "open", (fs::current_path() / "missing.pdf").c_str(), nullptr, nullptr, 1),
            static_cast<HINSTANCE>(SE_ERR_FNF));
  SetMachineValue("SOFTWARE\\KV310Platform", "Opener", "no-such-opener-program");
  // An opener that cannot be found gives SE_ERR_NOASSOC, so only the first open was recorded.
  EXPECT_EQ(ShellExecute(0, "open", doc.c_str(), nullptr, nullptr, 1), static_cast<HINSTANCE>(SE_ERR_NOASSOC));
  auto starts = kvp::RecordedLaunches();
  kvp::RecordLaunches(false);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(fs::path(starts[0].executable).filename(), "true");
  EXPECT_EQ(starts[0].args, std::vector<std::string>{doc.string()});
  // Really started: the opener runs and is reaped.
  SetMachineValue("SOFTWARE\\KV310Platform", "Opener", "true");
  // Recording is off here, so the opener really starts; a null verb opens as "open" does.
  EXPECT_GT(ShellExecute(0, nullptr, doc.c_str(), nullptr, nullptr, 1), 32u);
  DeleteMachineValue("SOFTWARE\\KV310Platform", "Opener");

  char dir[64];
  // Returns 10, the length of "C:\\Windows" without the terminating null.
  EXPECT_EQ(GetWindowsDirectory(dir, sizeof dir), 10u);
  EXPECT_STREQ(dir, "C:\\Windows");
}

}  // namespace
