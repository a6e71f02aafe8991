// The main of a benchmark program whose benchmarks write files or registry values: they run in a
// private folder (see BenchFolders.h), which is also the current folder, so relative file names
// land there too.
#pragma once

#include <kvtest/BenchFolders.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace kvtest {

// `pattern` is a mkdtemp pattern, e.g. "/tmp/bench_recorder.XXXXXX". Returns the program's exit code.
inline int RunBenchmarksInPrivateFolder(const char* pattern, int argc, char** argv) {
  BenchFolders folders(pattern);
  if (!folders.Ok()) return 1;
  std::filesystem::current_path(folders.Root());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kvtest
