// Read + merge + write of a servers.dat with 500 player entries, each with an icon.
// `nbt_bench --datei=<pfad>` only writes that file (for the side-by-side run with prismarine-nbt).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/base64.hpp"
#include "grundlage/konfiguration.hpp"
#include "nbt/nbt.hpp"
#include "server_liste/server_liste.hpp"

namespace {

using namespace vilm;

constexpr int ANZAHL = 500;

const Konfiguration& konfiguration() {
  static const Konfiguration k = release_konfiguration();
  return k;
}

const std::string& icon() {
  static const std::string i = base64(konfiguration().server_icon);
  return i;
}

std::vector<std::uint8_t> beispiel_datei() {
  nbt::Liste server;
  server.element_typ = 10;
  for (int i = 0; i < ANZAHL; ++i) {
    nbt::Compound c;
    c.eintraege.push_back({"name", {"Server Nr. " + std::to_string(i) + " – „Welt“"}});
    c.eintraege.push_back({"ip", {"mc" + std::to_string(i) + ".example.org:25565"}});
    c.eintraege.push_back({"hidden", {std::int8_t{0}}});
    c.eintraege.push_back({"acceptTextures", {std::int8_t{1}}});
    c.eintraege.push_back({"icon", {icon()}});
    server.elemente.push_back({std::move(c)});
  }
  nbt::Compound wurzel;
  wurzel.eintraege.push_back({"servers", {std::move(server)}});
  auto b = nbt::schreiben("", wurzel);
  if (!b) std::abort();
  return *b;
}

void BM_LesenZusammenfuehrenSchreiben(benchmark::State& state) {
  const auto datei = beispiel_datei();
  for (auto _ : state) {
    auto neu = server_liste_aktualisieren(std::span<const std::uint8_t>(datei),
                                          konfiguration().server, icon());
    if (!neu) state.SkipWithError(neu.error().c_str());
    benchmark::DoNotOptimize(neu);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datei.size()));
}
BENCHMARK(BM_LesenZusammenfuehrenSchreiben)->Unit(benchmark::kMicrosecond);

void BM_LesenSchreiben(benchmark::State& state) {
  const auto datei = beispiel_datei();
  for (auto _ : state) {
    auto w = nbt::lesen(datei);
    auto neu = nbt::schreiben(w->name, w->wert);
    benchmark::DoNotOptimize(neu);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datei.size()));
}
BENCHMARK(BM_LesenSchreiben)->Unit(benchmark::kMicrosecond);

void BM_Lesen(benchmark::State& state) {
  const auto datei = beispiel_datei();
  for (auto _ : state) {
    auto w = nbt::lesen(datei);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_Lesen)->Unit(benchmark::kMicrosecond);

void BM_Schreiben(benchmark::State& state) {
  const auto w = nbt::lesen(beispiel_datei());
  for (auto _ : state) {
    auto neu = nbt::schreiben(w->name, w->wert);
    benchmark::DoNotOptimize(neu);
  }
}
BENCHMARK(BM_Schreiben)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view option = "--datei=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(option)) {
    const auto b = beispiel_datei();
    std::ofstream aus(std::string(std::string_view(argv[1]).substr(option.size())),
                      std::ios::binary);
    aus.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return aus ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
