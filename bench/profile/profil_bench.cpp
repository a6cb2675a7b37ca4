// Entering the profile into a large launcher file: read, back up, enter, write.
// `profil_bench --datei <pfad>` only writes the test file (for the comparison with jq).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "plattform/atomar.hpp"
#include "profile/profil_datei.hpp"
#include "profile/sicherung.hpp"

namespace fs = std::filesystem;

namespace {

// Deterministic stand-in for the icons the launcher keeps per profile.
std::string base64_rauschen(std::size_t laenge, unsigned& zustand) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s(laenge, 'A');
  for (auto& c : s) {
    zustand = zustand * 1103515245u + 12345u;
    c = alphabet[(zustand >> 16) & 63];
  }
  return s;
}

// About 5 MB with 2,000 profiles, in the launcher's own layout.
std::string launcher_datei(std::size_t profile) {
  unsigned zustand = 42;
  using vilm::profil::Dokument;
  Dokument p = Dokument::objekt();
  for (std::size_t i = 0; i < profile; ++i) {
    Dokument e = Dokument::objekt();
    e.setzen("created", "2024-05-01T12:00:00.000Z");
    e.setzen("icon", "data:image/png;base64," + base64_rauschen(2100, zustand));
    e.setzen("lastUsed", "2025-01-01T12:00:00.000Z");
    e.setzen("lastVersionId", "1.21." + std::to_string(i % 5));
    e.setzen("name", "Welt Nummer " + std::to_string(i) + " – Größe");
    e.setzen("type", "custom");
    e.setzen("gameDir", "/home/kind/.minecraft/welten/" + std::to_string(i));
    e.setzen("javaArgs", "-Xmx2G -XX:+UnlockExperimentalVMOptions");
    Dokument aufloesung = Dokument::objekt();
    aufloesung.setzen("height", 480);
    aufloesung.setzen("width", 854);
    e.setzen("resolution", std::move(aufloesung));
    p.setzen(base64_rauschen(32, zustand), std::move(e));
  }
  Dokument settings = Dokument::objekt();
  settings.setzen("crashAssistance", true);
  settings.setzen("enableAdvanced", false);
  settings.setzen("locale", "de-de");
  Dokument d = Dokument::objekt();
  d.setzen("profiles", std::move(p));
  d.setzen("settings", std::move(settings));
  d.setzen("version", 3);
  return vilm::profil::als_json(d);
}

void schreiben(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

struct Ordner {
  fs::path pfad;
  Ordner() {
    std::string muster = (fs::temp_directory_path() / "vilm-bench-XXXXXX").string();
    if (!::mkdtemp(muster.data())) std::abort();
    pfad = muster;
  }
  ~Ordner() { fs::remove_all(pfad); }
};

void BM_ProfilEintragen(benchmark::State& state) {
  Ordner o;
  const fs::path datei = o.pfad / "launcher_profiles.json";
  const std::string original = launcher_datei(2000);
  const vilm::profil::ProfilWerte werte{vilm::profil::zeitstempel_jetzt(),
                                        (o.pfad / "vilm-tronk").string(),
                                        "-Xmx6G -Xms1G -XX:+UseG1GC", std::string(3104, 'A')};
  for (auto _ : state) {
    state.PauseTiming();
    schreiben(datei, original);
    state.ResumeTiming();
    auto doc = vilm::profil::lesen(datei);
    if (!doc || !vilm::profil::sichern(datei)) state.SkipWithError("lesen/sichern");
    vilm::profil::eintragen(*doc, werte);
    if (!vilm::plattform::atomar_schreiben(datei, vilm::profil::als_json(*doc)))
      state.SkipWithError("write");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * original.size()));
  state.counters["datei_mb"] = static_cast<double>(original.size()) / (1 << 20);
}
BENCHMARK(BM_ProfilEintragen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts alone, on the same file.
void BM_ProfilNurLesen(benchmark::State& state) {
  const std::string original = launcher_datei(2000);
  for (auto _ : state) benchmark::DoNotOptimize(vilm::profil::pruefen(original));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * original.size()));
}
BENCHMARK(BM_ProfilNurLesen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProfilNurText(benchmark::State& state) {
  const auto doc = vilm::profil::pruefen(launcher_datei(2000));
  for (auto _ : state) benchmark::DoNotOptimize(vilm::profil::als_json(*doc));
}
BENCHMARK(BM_ProfilNurText)->Unit(benchmark::kMillisecond)->UseRealTime();

// Many small members in one object: reading must stay linear.
void BM_ProfilVieleKleine(benchmark::State& state) {
  std::string s = "{\"profiles\":{";
  for (int64_t i = 0; i < state.range(0); ++i)
    s += (i ? ",\"p" : "\"p") + std::to_string(i) + "\":{\"name\":\"x\"}";
  s += "}}";
  for (auto _ : state) benchmark::DoNotOptimize(vilm::profil::pruefen(s));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ProfilVieleKleine)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--datei") == 0) {
    schreiben(argv[2], launcher_datei(2000));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
