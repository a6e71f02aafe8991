// A program for the kernel host's test of what still runs while a process ends: it loads the
// platform at run time, after it has put an exit handler of its own in place, so that the handler
// runs after the platform's static destructors, as the code of a thread still running through exit
// does. The handler asks which host is active there (a timer records it when it is initialised)
// and ends the program with 0 when that is still the process's own host, else with 1.
#include <platform/kernel/KernelHost.h>
#include <platform/kernel/wdm.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using EnsureActiveProc = kvp::kernel::KernelHost& (*)();
using InitializeTimerProc = void (*)(PKTIMER);

InitializeTimerProc gInitializeTimer = nullptr;
void* gHost = nullptr;

void AtExit() {
  KTIMER timer{};
  gInitializeTimer(&timer);
  _exit(timer.Host == gHost ? 0 : 1);
}

}  // namespace

int main() {
  std::atexit(AtExit);
  // By its path beside bin/tests: a sanitizer's dlopen would not search this program's run path.
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) _exit(2);
  std::string path(self, static_cast<size_t>(length));
  path = path.substr(0, path.rfind('/')) + "/../libplatform.so";
  void* platform = dlopen(path.c_str(), RTLD_NOW);
  if (!platform) {
    std::fprintf(stderr, "platform_exit_peer: %s\n", dlerror());
    _exit(2);
  }
  auto ensureActive = reinterpret_cast<EnsureActiveProc>(dlsym(platform, "_ZN3kvp6kernel10KernelHost12EnsureActiveEv"));
  gInitializeTimer = reinterpret_cast<InitializeTimerProc>(dlsym(platform, "KeInitializeTimer"));
  if (!ensureActive || !gInitializeTimer) _exit(3);
  ensureActive();
  KTIMER timer{};
  gInitializeTimer(&timer);
  gHost = timer.Host;
  if (!gHost) _exit(4);
  return 0;  // exit: the platform's static destructors, then AtExit
}
