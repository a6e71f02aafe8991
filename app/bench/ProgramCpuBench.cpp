// What bin/KV310 costs the machine as a user runs it: the program started as a process beside this
// benchmark in its own folder, with a fresh registry store imported from the build's kv310.reg
// (serial link, the simulated board as its hardware), on a private Xvfb. The program's start-up
// settings run the scope (1 ms/div, channel A); the idle case shows the info tab instead, selected
// through the main window's own tab message as kv-window posts it.
// After the main window is shown and the start-up has settled, the program's CPU time (user and
// system, from /proc/<pid>/stat) is taken over a steady window. Counters: cpu_percent, that time
// over the wall time in percent of one core (goal for the running scope 8 or less), and
// board_requests_per_second, the requests the simulated board answered meanwhile (from its request
// log), which shows the scope really runs. The X server's own time is not the program's.
#include <kvtest/BenchFolders.h>
#include <kvtest/Xvfb.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kShownBoundSeconds = 60;
// After the main window is shown: the first records, the panes' first paints and the fonts.
constexpr double kSettleSeconds = 3.0;
constexpr double kWindowSeconds = 10.0;
// The main window's message that selects a tab (WM_SELECTTAB), and the info tab.
constexpr const char* kSelectTab = "0x83EA";
constexpr int kInfoTab = 8;

std::string BinDir() { return fs::canonical("/proc/self/exe").parent_path().string(); }

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The process's user and system time in seconds; negative when it cannot be read (ended).
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(file, stat)) return -1;
  // The name in parentheses may hold blanks; the fields after it are counted from its end.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  unsigned long long utime = 0, stime = 0;
  // Fields 3 (state) to 15 (stime).
  if (std::sscanf(stat.c_str() + close + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &utime,
                  &stime) != 3 ||
      state == 'Z') {
    return -1;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long CountLines(const std::string& path) {
  std::ifstream file(path);
  long n = 0;
  for (std::string line; std::getline(file, line);) ++n;
  return n;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The program as a user starts it, on the display given, with the request log of the simulated
// board in the folder's file. Ends it on SIGTERM as a confirmed quit does.
class ProgramProcess {
 public:
  ProgramProcess(const std::string& display, const std::string& screenshot) {
    const std::string program = BinDir() + "/KV310";
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("KV_SCREENSHOT", screenshot.c_str(), 1);
      execl(program.c_str(), "KV310", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ProgramProcess() {
    if (pid_ <= 0 || ended_) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running() {
    if (pid_ > 0 && !ended_) ended_ = waitpid(pid_, nullptr, WNOHANG) != 0;
    return pid_ > 0 && !ended_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;  // reaped
};

bool WaitForFile(const std::string& path, ProgramProcess& program, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    std::error_code error;
    if (fs::file_size(path, error) > 0 && !error) return true;
    if (!program.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Starts the program in fresh folders; with infoTab the info tab is selected once it is shown.
void ProgramCpu(benchmark::State& state, bool infoTab) {
  for (auto _ : state) {
    kvtest::BenchFolders folders("/tmp/bench_program_cpu.XXXXXX");
    if (!folders.Ok()) {
      state.SkipWithError("no private folder");
      return;
    }
    const std::string bin = BinDir();
    const std::string build = fs::path(bin).parent_path().string();
    const std::string requests = folders.Root() + "/requests.log";
    const std::string settings = folders.Root() + "/bench.reg";
    std::ofstream(settings) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KV310Platform]\n\"SimulatedRequestLog\"=\""
                            << requests << "\"\n";
    if (!Run(bin + "/kv-reg import --missing-only " + build + "/kv310.reg") ||
        !Run(bin + "/kv-reg import " + settings)) {
      state.SkipWithError("kv-reg cannot import the installation's values");
      return;
    }
    kvtest::Xvfb server("1280x1024x24");
    if (!server.Ready()) {
      state.SkipWithError("no Xvfb");
      return;
    }
    const std::string shot = folders.Root() + "/shown.png";
    ProgramProcess program(server.Name(), shot);
    if (!WaitForFile(shot, program, kShownBoundSeconds)) {
      state.SkipWithError("the program did not show its main window");
      return;
    }
    if (infoTab) {
      const std::string post = bin + "/kv-window post CDravixScopeClass " + kSelectTab + " " + std::to_string(kInfoTab);
      if (!Run("DISPLAY=" + server.Name() + " " + post)) {
        state.SkipWithError("kv-window cannot select the info tab");
        return;
      }
    }
    Pause(kSettleSeconds);

    const long requestsBefore = CountLines(requests);
    const double cpuBefore = ProcessCpuSeconds(program.Pid());
    const double wallBefore = WallSeconds();
    Pause(kWindowSeconds);
    const double cpuAfter = ProcessCpuSeconds(program.Pid());
    const double wall = WallSeconds() - wallBefore;
    const long requestsAfter = CountLines(requests);
    if (cpuBefore < 0 || cpuAfter < 0) {
      state.SkipWithError("the program ended during the measurement");
      return;
    }
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100.0 * (cpuAfter - cpuBefore) / wall;
    state.counters["board_requests_per_second"] = static_cast<double>(requestsAfter - requestsBefore) / wall;
  }
  state.SetLabel(infoTab ? "info tab" : "start-up settings, scope running");
}

void BM_ProgramScopeRunning(benchmark::State& state) { ProgramCpu(state, false); }
void BM_ProgramIdle(benchmark::State& state) { ProgramCpu(state, true); }

BENCHMARK(BM_ProgramScopeRunning)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ProgramIdle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
