#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ablauf/lauf.hpp"
#include "grundlage/utf8.hpp"
#include "hilfen.hpp"
#include "laden/http.hpp"
#include "plattform/abbruch.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t SPIELER = 65534;

// A file system of owners: the entries that are there, each with its owner (a link also with the
// owner of what it names).
BesitzerVon platte(std::map<fs::path, std::vector<std::uint32_t>> eintraege) {
  return [eintraege = std::move(eintraege)](const fs::path& p) {
    auto it = eintraege.find(p);
    return it == eintraege.end() ? std::vector<std::uint32_t>{} : it->second;
  };
}

std::string technik(const fs::path& p, std::uint32_t uid) {
  const auto name = plattform::benutzer_name(uid);
  const std::string wer =
      name ? *name + " (uid " + std::to_string(uid) + ")" : "uid " + std::to_string(uid);
  return anzeige(p) + ": gehört " + wer + ", der Installer läuft als root";
}

TEST(FremdeOrdner, RootOnlyInItsOwnFolders) {
  const auto disk = platte({
      {"/", {0}},
      {"/root", {0}},
      {"/root/.minecraft", {0}},
      {"/home", {0}},
      {"/home/kind", {SPIELER}},
      {"/home/kind/.minecraft", {SPIELER}},
      {"/srv/mc", {0}},
      {"/srv", {0}},
      // Root's link to the player's folder, and the player's link to root's.
      {"/srv/zum-kind", {0, SPIELER}},
      {"/home/kind/zu-root", {SPIELER, 0}},
  });
  struct Fall {
    const char* name;
    std::uint32_t benutzer;
    std::vector<fs::path> ordner;
    std::optional<fs::path> verweigert;  // the folder the refusal names
    std::uint32_t besitzer = SPIELER;
  };
  const std::vector<Fall> faelle = {
      {"root in its own folders",
       0,
       {"/root/.minecraft", "/root", "/root/.local/state/vilm-tronk"},
       std::nullopt},
      {"root on the player's Minecraft folder",
       0,
       {"/home/kind/.minecraft"},
       fs::path("/home/kind/.minecraft")},
      {"root's folder, the player's home", 0, {"/srv/mc", "/home/kind"}, fs::path("/home/kind")},
      {"a log folder not there yet: the folder above it",
       0,
       {"/srv/mc", "/home/kind/.local/state/vilm-tronk"},
       fs::path("/home/kind")},
      {"root's link naming the player's folder", 0, {"/srv/zum-kind"}, fs::path("/srv/zum-kind")},
      {"the player's link naming root's folder",
       0,
       {"/home/kind/zu-root"},
       fs::path("/home/kind/zu-root")},
      {"the first foreign folder is named",
       0,
       {"/root", "/home/kind/.minecraft", "/home/kind"},
       fs::path("/home/kind/.minecraft")},
      {"nothing there at all: the root folder above", 0, {"/gibt/es/nicht"}, std::nullopt},
      {"not root: the system keeps it out",
       SPIELER,
       {"/root/.minecraft", "/home/kind"},
       std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto r = fremde_ordner_verweigern(f.benutzer, f.ordner, disk);
    if (!f.verweigert) {
      EXPECT_TRUE(r) << r.error().technik;
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fehler::fremder_ordner(technik(*f.verweigert, f.besitzer)));
  }
}

// The lines of the one log in `ordner`, as (art, text).
std::vector<std::pair<std::string, std::string>> protokoll_zeilen(const fs::path& ordner) {
  std::vector<std::pair<std::string, std::string>> zeilen;
  for (const auto& e : fs::directory_iterator(ordner)) {
    const std::string text = test::lesen(e.path());
    std::size_t anfang = 0;
    while (anfang < text.size()) {
      const auto ende = text.find('\n', anfang);
      const std::string z = text.substr(anfang, ende - anfang);
      if (z.size() >= 28) {
        std::string art = z.substr(13, 14);
        art.erase(art.find_last_not_of(' ') + 1);
        zeilen.emplace_back(art, z.substr(28));
      }
      anfang = ende == std::string::npos ? text.size() : ende + 1;
    }
  }
  return zeilen;
}

// One round in a process of its own.
void ende_nach_dem_letzten_schritt() {
  test::Testordner t;
  const fs::path mc = t / "minecraft";
  const fs::path mods = mc / "vilm-tronk/mods";
  fs::create_directories(mods);
  fs::create_directories(t / "tmp");
  test::schreiben(mc / "launcher_profiles.json", R"({"profiles": {}})");
  // AutoModpack already in place: the run needs no network.
  test::schreiben(mods / AUTOMODPACK_DATEI, "jar");
  Konfiguration k = release_konfiguration();
  k.automodpack_pruefsumme.hex =
      *datei_pruefsumme(mods / AUTOMODPACK_DATEI, k.automodpack_pruefsumme.algorithmus);
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", (t / "tmp").c_str(), 1);
        ::setenv("HOME", (t / "heim").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (t / "zustand").c_str(), 1);
        auto lauf = Lauf::nehmen();
        if (!lauf) std::_Exit(2);
        // What the closing side finds the moment it has waited for the run: the first work it
        // does after that.
        std::atomic<bool> gelungen_gesehen{false};
        plattform::Abschluss nachsehen(
            [&](std::string_view) { gelungen_gesehen = lauf->gelungen(); });
        std::thread schliessen;
        Melden melden = [&](const Fortschritt& f) {
          if (f.schritt != Schritt::Fertig) return;
          schliessen = std::thread([] { plattform::ende_einleiten("Signal SIGTERM"); });
          while (!plattform::programm_endet()) std::this_thread::yield();
        };
        auto r = lauf->einrichten(k, Modus::Probelauf, {"probe", mc, false}, melden);
        if (schliessen.joinable()) schliessen.join();
        const auto zeilen = protokoll_zeilen(t / "zustand/vilm-tronk");
        const auto hat = [&](const std::string& art, const std::string& text) {
          return std::find(zeilen.begin(), zeilen.end(), std::pair(art, text)) != zeilen.end();
        };
        std::_Exit(!r                               ? 3
                   : !gelungen_gesehen              ? 4
                   : !hat("ergebnis", "ok")         ? 5
                   : hat("ergebnis", "abgebrochen") ? 6
                   : zeilen.back().first != "ende"  ? 7
                                                    : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The program is asked to end while the run prints its last line: the run is done, so it has
// succeeded. The closing side, once it has waited for the run, finds it succeeded, and the log
// says "ok", never "abgebrochen". Each round is a process of its own (the end cannot be undone);
// a run that said so only after the closing side stopped waiting loses the race in some of them.
TEST(LaufEnde, AskedForAfterTheLastStepFindsTheRunSucceeded) {
  for (int runde = 0; runde < 20; ++runde) {
    SCOPED_TRACE(runde);
    ende_nach_dem_letzten_schritt();
  }
}

}  // namespace
}  // namespace vilm
