// A real tty on a pseudo-terminal pair: its data path and its single owner (a pty has no modem
// lines; those are tested on the virtual port).
#include "../TtySpeed.h"

#include <platform/fileio.h>
#include <platform/registry.h>
#include <platform/serial.h>
#include <platform/sync.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace {

// A pseudo-terminal whose slave side is named as COM ports in the port table.
class MappedPty {
 public:
  MappedPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_ = ptsname(master_);
  }
  ~MappedPty() {
    if (master_ >= 0) close(master_);
  }
  bool Ok() const { return !slave_.empty(); }
  int Master() const { return master_; }
  const std::string& Slave() const { return slave_; }

  void Map(const char* comName) const {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kvp::kPortsKey, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, comName, 0, REG_SZ, reinterpret_cast<const BYTE*>(slave_.c_str()),
                            static_cast<DWORD>(slave_.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

 private:
  int master_ = -1;
  std::string slave_;
};

// Opens a port as the board link does.
HANDLE OpenPort(const char* name) {
  return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, 0);
}

// What an open of `name` gets, said as the probe program says it: "open=1" or "open=0 error=N".
std::string OpenHere(const char* name) {
  HANDLE port = OpenPort(name);
  if (port == INVALID_HANDLE_VALUE) return "open=0 error=" + std::to_string(GetLastError());
  CloseHandle(port);
  return "open=1";
}

// The same from a second process (platform_comport_probe, beside this program).
std::string OpenInAnotherProcess(const char* name) {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  path = path.substr(0, path.rfind('/') + 1) + "platform_comport_probe";
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  char* argv[] = {path.data(), const_cast<char*>(name), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string line;
  char c;
  while (spawned == 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  if (spawned != 0) return "not started: " + path;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? line : line + " (probe failed)";
}

// Where termios2 is refused, a standard rate still reaches the tty and any other rate fails: the
// rate a port reports is the rate it runs.
TEST(TtyPort, BitRateFallbackAppliesOrFails) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals here";
  const int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  const auto refused = [](int, unsigned) { return false; };
  struct Case {
    unsigned baud;
    bool applied;
    speed_t speed;  // what the tty then runs
  } cases[] = {{9600, true, B9600}, {57600, true, B57600}, {12345, false, B57600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    EXPECT_EQ(kvp::serial::ApplyTtySpeed(tty, c.baud, refused), c.applied);
    termios t{};
    ASSERT_EQ(tcgetattr(tty, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
  }
  close(tty);
  close(master);
}

TEST(TtyPort, DataPathThroughAPseudoTerminal) {
  const MappedPty pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  const int master = pty.Master();
  pty.Map("COM9");

  HANDLE port = OpenPort("\\\\.\\COM9");
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = 115200;
  ASSERT_TRUE(SetCommState(port, &dcb));
  COMMTIMEOUTS t{20, 1, 1000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &t));

  // Host to device.
  OVERLAPPED wov{};
  wov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD n = 0;
  const uint8_t out[] = {0x00, 0x05, 0xFF, 0x0A, 0x0D};
  if (!WriteFile(port, out, sizeof out, &n, &wov)) {
    ASSERT_TRUE(GetOverlappedResult(port, &wov, &n, TRUE));
  }
  EXPECT_EQ(n, sizeof out);
  uint8_t got[16] = {};
  size_t have = 0;
  while (have < sizeof out) {
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    const ssize_t r = read(master, got + have, sizeof got - have);
    ASSERT_GT(r, 0);
    have += static_cast<size_t>(r);
  }
  EXPECT_EQ(std::vector<uint8_t>(got, got + have), std::vector<uint8_t>(out, out + sizeof out));  // raw: no CR/LF mapping

  // Device to host: the read completes by its count.
  const uint8_t in[] = {0x06, 0x02, 0x40, 0x42};
  ASSERT_EQ(write(master, in, sizeof in), static_cast<ssize_t>(sizeof in));
  OVERLAPPED rov{};
  rov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  uint8_t buf[4] = {};
  if (!ReadFile(port, buf, 4, &n, &rov)) {
    ASSERT_TRUE(GetOverlappedResult(port, &rov, &n, TRUE));
  }
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), std::vector<uint8_t>(in, in + 4));

  CloseHandle(rov.hEvent);
  CloseHandle(wov.hEvent);
  CloseHandle(port);
}

// A tty has one owner at a time: while a port holds it, every other open of it is refused as a
// port in use, whether from another program or under another COM name of this one, so no two
// openers split the board's bytes. Closing the port gives the tty free again.
TEST(TtyPort, OneOwnerAcrossProcessesAndNames) {
  const MappedPty pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  pty.Map("COM9");
  pty.Map("COM10");  // a second name for the same tty
  // A plain descriptor of the tty, opened before the port, sees its exclusive mode.
  const int watcher = open(pty.Slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(watcher, 0);
  const auto exclusive = [watcher] {
    int on = -1;
    return ioctl(watcher, TIOCGEXCL, &on) == 0 ? on : -1;
  };
  EXPECT_EQ(exclusive(), 0);

  HANDLE port = OpenPort("\\\\.\\COM9");
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(exclusive(), 1);

  struct Case {
    const char* name;
    const char* port;
    bool otherProcess;
  } cases[] = {
      {"another process, same name", "\\\\.\\COM9", true},
      {"another process, other name", "\\\\.\\COM10", true},
      {"this process, same name", "\\\\.\\COM9", false},
      {"this process, other name", "\\\\.\\COM10", false},
  };
  const auto tryOpen = [](const Case& c) { return c.otherProcess ? OpenInAnotherProcess(c.port) : OpenHere(c.port); };
  const std::string denied = "open=0 error=" + std::to_string(ERROR_ACCESS_DENIED);
  for (const Case& c : cases) EXPECT_EQ(tryOpen(c), denied) << "held: " << c.name;

  EXPECT_EQ(exclusive(), 1);  // a refused open leaves the owner's tty as it was

  CloseHandle(port);
  EXPECT_EQ(exclusive(), 0);  // given back even though the tty stays open elsewhere
  for (const Case& c : cases) EXPECT_EQ(tryOpen(c), "open=1") << "released: " << c.name;
  close(watcher);
}

}  // namespace
