// Progress into the log: the dry run's line, deduplicated, and every record still passed on.
#include "grundlage/protokoll.hpp"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vilm {
namespace {

struct Sammler : Protokoll {
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> zeilen;
  void eintragen(std::string_view art, std::string_view text) override {
    std::lock_guard s(m);
    zeilen.emplace_back(art, text);
  }
};

TEST(MitProtokoll, LinesAsTheDryRunPrintsThemWithoutRepeats) {
  Sammler p;
  std::vector<Fortschritt> weiter;
  Melden m = mit_protokoll([&](const Fortschritt& f) { weiter.push_back(f); }, p);
  const std::vector<Fortschritt> ereignisse = {
      {Schritt::Java, SchrittZustand::Laeuft, "Lade Java … 0 MB", 0.1},
      {Schritt::Java, SchrittZustand::Laeuft, "Lade Java … 0 MB", 0.5},  // only the fraction
      {Schritt::Java, SchrittZustand::Laeuft, "Lade Java … 1 MB", 0.9},
      {Schritt::Java, SchrittZustand::Fertig, "Lade Java … 1 MB", std::nullopt},
      {Schritt::Automodpack, SchrittZustand::Uebersprungen, "Prüfe AutoModpack …", std::nullopt},
  };
  for (const auto& f : ereignisse) m(f);
  EXPECT_EQ(weiter, ereignisse);
  EXPECT_EQ(p.zeilen, (std::vector<std::pair<std::string, std::string>>{
                          {"fortschritt", "[java       ] laeuft        Lade Java … 0 MB"},
                          {"fortschritt", "[java       ] laeuft        Lade Java … 1 MB"},
                          {"fortschritt", "[java       ] fertig        Lade Java … 1 MB"},
                          {"fortschritt", "[automodpack] uebersprungen Prüfe AutoModpack …"}}));
}

TEST(MitProtokoll, WithoutCallbackAndFromManyThreads) {
  Sammler p;
  Melden m = mit_protokoll(nullptr, p);
  std::vector<std::thread> faeden;
  for (int f = 0; f < 4; ++f) {
    faeden.emplace_back([&m, f] {
      for (int i = 0; i < 200; ++i)
        m({Schritt::Neoforge, SchrittZustand::Laeuft, std::to_string(f * 1000 + i), std::nullopt});
    });
  }
  for (auto& t : faeden) t.join();
  EXPECT_EQ(p.zeilen.size(), 800u);
}

TEST(KeinProtokoll, TakesEverything) {
  kein_protokoll().eintragen("stdout", "egal");
  Melden m = mit_protokoll(nullptr, kein_protokoll());
  m({Schritt::Fertig, SchrittZustand::Fertig, "Alles bereit!", std::nullopt});
}

}  // namespace
}  // namespace vilm
