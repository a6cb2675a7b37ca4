// Unpacking throughput; bench/laden.sh sets the environment and compares with tar.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "laden/entpacken.hpp"

namespace {

namespace fs = std::filesystem;

const char* umgebung(const char* name) {
  const char* w = std::getenv(name);
  return w && *w ? w : nullptr;
}

double spitze_mib() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  // ru_maxrss counts bytes on macOS, kilobytes on Linux.
#if defined(__APPLE__)
  constexpr double PRO_MIB = 1024.0 * 1024.0;
#else
  constexpr double PRO_MIB = 1024.0;
#endif
  return static_cast<double>(r.ru_maxrss) / PRO_MIB;
}

void BM_Entpacken(benchmark::State& state) {
  const char* archiv = umgebung("VILM_BENCH_ARCHIV");
  const char* ziel = umgebung("VILM_BENCH_ZIEL");
  if (!archiv || !ziel) {
    state.SkipWithError("VILM_BENCH_ARCHIV and VILM_BENCH_ZIEL are needed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(ziel);
    state.ResumeTiming();
    auto r = vilm::entpacken(archiv, ziel);
    if (!r) {
      state.SkipWithError(r.error().text.c_str());
      return;
    }
  }
  state.counters["peak_rss_mib"] = spitze_mib();
}
BENCHMARK(BM_Entpacken)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
