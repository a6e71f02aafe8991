// A second process for the serial port tests: opens a COM port as the board link does, prints one
// line about what it got, and closes the port again.
//   NAME  ->  "open=1" | "open=0 error=N"
#include <platform/fileio.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HANDLE port = CreateFile(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, 0);
  if (port == INVALID_HANDLE_VALUE) {
    std::printf("open=0 error=%u\n", static_cast<unsigned>(GetLastError()));
    return 0;
  }
  std::printf("open=1\n");
  CloseHandle(port);
  return 0;
}
