// The install run against the loopback servers: which steps run in each mode, and the two
// launcher checks with a real process named like the launcher.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ablauf/einrichten.hpp"
#include "dateinamen.hpp"
#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "laden/testumgebung.hpp"
#include "launcher/orte.hpp"
#include "plattform/ersatz_launcher.hpp"
#include "profile/profil_datei.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;
using test::umgebung;

const std::string PROFILE = R"({"profiles": {"a": {"name": "Andere"}}, "version": 3})";
const std::string PROFILE_STORE = R"({"settings": {}, "profiles": {}})";
const std::string JAR = "AutoModpack, nur für diesen Test";

// Every entry below `ordner`, files with their bytes, folders marked by a trailing slash.
std::map<std::string, std::string> abbild(const fs::path& ordner) {
  std::map<std::string, std::string> a;
  for (const auto& e : fs::recursive_directory_iterator(ordner)) {
    const std::string name = fs::relative(e.path(), ordner).string();
    if (e.is_directory())
      a[name + "/"] = "";
    else
      a[name] = test::lesen(e.path());
  }
  return a;
}

std::set<std::string> namen_in(const fs::path& ordner) {
  std::set<std::string> n;
  for (const auto& e : fs::directory_iterator(ordner)) n.insert(e.path().filename().string());
  return n;
}

class Lauf : public ::testing::Test {
 protected:
  void SetUp() override {
    umgebung().zuruecksetzen();
    m = test::neuer_ordner("mc");
    test::schreiben(m / "launcher_profiles.json", PROFILE);
    test::schreiben(m / "launcher_profiles_microsoft_store.json", PROFILE_STORE);

    // The shipped values, with the services on loopback; AutoModpack comes from /archiv/.
    k = release_konfiguration();
    const Konfiguration t = test::test_konfiguration();
    k.adoptium_api = t.adoptium_api;
    k.neoforge_maven = t.neoforge_maven;
    k.modrinth_cdn = umgebung().https_basis + "/archiv";
    k.user_agent = t.user_agent;
    k.verbindungs_timeout = t.verbindungs_timeout;
    k.lese_timeout = t.lese_timeout;
    k.wurzel_zertifikate = t.wurzel_zertifikate;
    const fs::path jar = test::neuer_ordner("jar") / "automodpack.jar";
    test::schreiben(jar, JAR);
    k.automodpack_pruefsumme = {Algorithmus::Sha512, test::hex_digest(JAR, Algorithmus::Sha512),
                                std::nullopt};
    std::lock_guard l(umgebung().mutex);
    umgebung().archive[std::string(AUTOMODPACK_PFAD.substr(1))] = jar;
  }

  void neoforge_da() {
    const fs::path v = m / "versions" / NEOFORGE_VERSIONS_ID;
    fs::create_directories(v);
    test::schreiben(v / (std::string(NEOFORGE_VERSIONS_ID) + ".json"),
                    R"({"id": "neoforge-21.1.226", "libraries": []})");
  }

  // `dazu` sees every record after it was noted, on the run's thread.
  Resultat<Ergebnis> laufen(bool launcher_pruefen, Modus modus,
                            const std::function<void(const Fortschritt&)>& dazu = {}) {
    meldungen.clear();
    log.zeilen.clear();
    return einrichten(
        k, {m, launcher_pruefen, modus},
        [&](const Fortschritt& f) {
          {
            std::lock_guard l(meldungen_mutex);
            meldungen.push_back(f);
          }
          if (dazu) dazu(f);
        },
        log);
  }

  // The log's lines of one kind.
  struct MerkProtokoll final : Protokoll {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> zeilen;
    void eintragen(std::string_view art, std::string_view text) override {
      std::lock_guard l(mutex);
      zeilen.emplace_back(art, text);
    }
    std::vector<std::string> von(std::string_view art) {
      std::lock_guard l(mutex);
      std::vector<std::string> texte;
      for (const auto& [a, t] : zeilen)
        if (a == art) texte.push_back(t);
      return texte;
    }
  } log;

  static std::string laeuft(const test::Kind& launcher, const fs::path& programm) {
    return "läuft: minecraft-launcher (pid " + std::to_string(launcher.pid()) + ", " +
           programm.string() + ")";
  }

  // A copy of sleep named like the launcher.
  fs::path launcher_programm() {
    const fs::path p = test::neuer_ordner("launcher") / "bin" / "minecraft-launcher";
    test::kopieren_ausfuehrbar(fs::canonical("/bin/sleep"), p);
    return p;
  }

  Konfiguration k;
  fs::path m;
  std::mutex meldungen_mutex;
  std::vector<Fortschritt> meldungen;
};

TEST_F(Lauf, ModeAndPresenceDecideWhichStepsRun) {
  enum class Java { Laeuft, SchonDa, Ausgelassen };
  struct Fall {
    Modus modus;
    bool vorhanden;
    Java java;
  };
  const Fall faelle[] = {
      {Modus::Installieren, false, Java::Laeuft}, {Modus::Installieren, true, Java::SchonDa},
      {Modus::Reparieren, false, Java::Laeuft},   {Modus::Reparieren, true, Java::Laeuft},
      {Modus::Probelauf, true, Java::SchonDa},    {Modus::Probelauf, false, Java::Ausgelassen},
  };
  const auto uebersprungen = [](Schritt s, const std::string& text) {
    return Fortschritt{s, SchrittZustand::Uebersprungen, text, std::nullopt};
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(f.modus) << ", NeoForge "
                                    << (f.vorhanden ? "present" : "missing"));
    SetUp();
    if (f.vorhanden) neoforge_da();
    auto r = laufen(false, f.modus);
    const auto anfragen = umgebung().anfragen_holen();
    ASSERT_FALSE(meldungen.empty());
    if (f.java == Java::Laeuft) {
      // The Java step asks the service (whose empty answer then ends the run there).
      EXPECT_EQ(meldungen.front(), (Fortschritt{Schritt::Java, SchrittZustand::Laeuft,
                                                "Frage nach Java …", std::nullopt}));
      ASSERT_EQ(anfragen.size(), 1u);
      EXPECT_TRUE(anfragen[0].starts_with("/api/v3/assets/latest/21/hotspot?")) << anfragen[0];
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().titel, "Java ließ sich nicht vorbereiten");
      continue;
    }
    ASSERT_TRUE(r) << r.error().technik;
    ASSERT_GE(meldungen.size(), 2u);
    if (f.java == Java::SchonDa) {
      EXPECT_EQ(meldungen[0], uebersprungen(Schritt::Java, "Schon da – nicht nötig."));
      EXPECT_EQ(meldungen[1],
                uebersprungen(Schritt::Neoforge, "NeoForge 21.1.226 ist schon eingerichtet."));
    } else {
      EXPECT_EQ(meldungen[0], uebersprungen(Schritt::Java, "Im Probelauf ausgelassen."));
      EXPECT_EQ(meldungen[1], uebersprungen(Schritt::Neoforge, "Im Probelauf ausgelassen."));
    }
    EXPECT_FALSE(r->neoforge_neu);
    // Only AutoModpack was fetched; the steps after the skipped ones all ran.
    EXPECT_EQ(anfragen, std::vector<std::string>{"/archiv" + std::string(AUTOMODPACK_PFAD)});
    EXPECT_EQ(meldungen.back(), (Fortschritt{Schritt::Fertig, SchrittZustand::Fertig,
                                             "Alles bereit!", std::nullopt}));
    EXPECT_NE(test::lesen(m / "launcher_profiles.json").find("\"vilm-tronk\""), std::string::npos);
  }
}

TEST_F(Lauf, LauncherOpenAtTheStartEndsTheRunBeforeAnything) {
  ASSERT_FALSE(launcher_laeuft_pruefen()) << "a launcher-like process runs already";
  neoforge_da();
  const auto vorher = abbild(m);
  {
    const fs::path programm = launcher_programm();
    test::Kind launcher(programm);
    ASSERT_GT(launcher.pid(), 0);
    auto r = laufen(true, Modus::Installieren);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fehler::launcher_offen());
    // The log names the process the technik only speaks of.
    EXPECT_EQ(log.von("launcher"), std::vector{laeuft(launcher, programm)});
    EXPECT_TRUE(meldungen.empty());
    EXPECT_EQ(umgebung().anfragen_holen(), std::vector<std::string>{});
    EXPECT_EQ(abbild(m), vorher);
  }
  // With the launcher gone the same run goes through, and each check says so.
  auto r = laufen(true, Modus::Installieren);
  EXPECT_TRUE(r) << r.error().technik;
  EXPECT_EQ(log.von("launcher"), (std::vector<std::string>{"läuft nicht", "läuft nicht"}));
}

// The library keeps the signal settings it finds (the program's entry puts them back): with
// SIGCHLD ignored, waiting for the installer fails once it has run. Its profile goes all the same.
TEST_F(Lauf, AFailedWaitForTheInstallerStillRestoresTheProfiles) {
  const fs::path vorrat = test::neuer_ordner("neoforge");
  // bin/java plays the installer: its profile into the file, then success.
  fs::create_directories(vorrat / "paket" / "jdk" / "bin");
  const fs::path java = vorrat / "paket" / "jdk" / "bin" / "java";
  test::schreiben(java,
                  "#!/bin/sh\n"
                  "sed -i 's/\"profiles\": {/\"profiles\": {\"neoforge\": {\"lastVersionId\": "
                  "\"neoforge-21.1.226\"}, /' \"$4/launcher_profiles.json\"\n"
                  "touch \"$4/installer-lief\"\n"
                  "echo 'Successfully installed client'\n");
  fs::permissions(java, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const fs::path jre = vorrat / "jre.tar.gz";
  test::ausfuehren("tar czf '" + jre.string() + "' -C '" + (vorrat / "paket").string() + "' jdk");
  const fs::path installer = vorrat / "installer.jar";
  test::schreiben(installer, "PK installer");
  const std::string installer_sha = test::hex_digest("PK installer", Algorithmus::Sha256);
  const fs::path pruefsumme = vorrat / "installer.jar.sha256";
  test::schreiben(pruefsumme, installer_sha + "  neoforge-21.1.226-installer.jar\n");
  const std::string jre_sha = test::hex_digest(test::lesen(jre), Algorithmus::Sha256);
  k.neoforge_maven = umgebung().https_basis + "/archiv";
  k.installer_sha256 = installer_sha;
  k.installer_groesse = fs::file_size(installer);
  {
    std::lock_guard l(umgebung().mutex);
    umgebung().adoptium_antwort =
        R"([{"binary": {"image_type": "jre", "package": {"name": "jre.tar.gz", "link": ")" +
        umgebung().https_basis + R"(/archiv/jre.tar.gz", "checksum": ")" + jre_sha +
        R"(", "size": )" + std::to_string(fs::file_size(jre)) + "}}}]";
    umgebung().archive["jre.tar.gz"] = jre;
    const std::string pfad =
        "releases/net/neoforged/neoforge/21.1.226/neoforge-21.1.226-installer.jar";
    umgebung().archive[pfad] = installer;
    umgebung().archive[pfad + ".sha256"] = pruefsumme;
  }

  struct sigaction ignoriert {
  }, alt{};
  ignoriert.sa_handler = SIG_IGN;
  sigemptyset(&ignoriert.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &ignoriert, &alt), 0);
  auto r = laufen(false, Modus::Reparieren);
  ::sigaction(SIGCHLD, &alt, nullptr);

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().titel, "Java ließ sich nicht vorbereiten");
  EXPECT_EQ(r.error().technik,
            std::string("Java ließ sich nicht starten: ") + std::strerror(ECHILD));
  // The installer did run, and its profile is gone again.
  EXPECT_TRUE(fs::exists(m / "installer-lief"));
  auto doc = profil::lesen(m / "launcher_profiles.json");
  ASSERT_TRUE(doc);
  const profil::Dokument* profile = doc->finden("profiles");
  ASSERT_TRUE(profile);
  EXPECT_EQ(*profile, *profil::json_lesen(R"({"a": {"name": "Andere"}})"));
}

TEST_F(Lauf, LauncherStartedDuringTheRunEndsItBeforeTheProfiles) {
  ASSERT_FALSE(launcher_laeuft_pruefen()) << "a launcher-like process runs already";
  neoforge_da();
  // An older backup that a new one would overwrite.
  test::schreiben(m / "launcher_profiles.json.vilm-tronk.bak", "alt");
  const auto namen_vorher = namen_in(m);
  const fs::path programm = launcher_programm();

  std::optional<test::Kind> launcher;
  auto r = laufen(true, Modus::Installieren, [&](const Fortschritt& f) {
    if (f.schritt == Schritt::Automodpack && f.zustand == SchrittZustand::Fertig)
      launcher.emplace(programm);
  });
  ASSERT_TRUE(launcher) << "the AutoModpack step did not finish";
  ASSERT_GT(launcher->pid(), 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fehler::launcher_offen());
  EXPECT_EQ(log.von("launcher"),
            (std::vector<std::string>{"läuft nicht", laeuft(*launcher, programm)}));

  EXPECT_EQ(test::lesen(m / "launcher_profiles.json"), PROFILE);
  EXPECT_EQ(test::lesen(m / "launcher_profiles_microsoft_store.json"), PROFILE_STORE);
  EXPECT_EQ(test::lesen(m / "launcher_profiles.json.vilm-tronk.bak"), "alt");
  auto namen_erwartet = namen_vorher;
  namen_erwartet.insert(std::string(SPIELORDNER_NAME));
  EXPECT_EQ(namen_in(m), namen_erwartet);
  // What the run did before the check stays.
  const fs::path spiel = m / SPIELORDNER_NAME;
  EXPECT_EQ(test::lesen(spiel / "mods" / AUTOMODPACK_DATEI), JAR);
  for (const char* datei : {"servers.dat", "options.txt", "LIES MICH.txt"})
    EXPECT_TRUE(fs::is_regular_file(spiel / datei)) << datei;
  EXPECT_EQ(meldungen.back(), (Fortschritt{Schritt::Profil, SchrittZustand::Laeuft,
                                           "Trage Vilm-Tronk im Launcher ein …", std::nullopt}));
}

// A folder path that is not text would become a gameDir with U+FFFD that names no folder: the run
// refuses it in every mode before it writes or fetches anything.
TEST_F(Lauf, FolderPathThatIsNotTextIsRefusedBeforeAnything) {
  const fs::path eltern = test::neuer_ordner("nicht-text");
  const std::string name = "J\xFCrgen";
  if (!test::nimmt_namen(eltern, name)) GTEST_SKIP() << test::KEIN_UTF8_NAME;
  const fs::path ordner = eltern / name / "minecraft";
  fs::create_directories(ordner);
  test::schreiben(ordner / "launcher_profiles.json", PROFILE);
  const auto vorher = abbild(eltern);
  const std::string technik = anzeige(ordner) + ": Pfad ist kein gültiges UTF-8 (Byte " +
                              std::to_string(eltern.native().size() + 3) +
                              ": 0xFC), das Profil könnte den Spielordner nicht nennen";
  m = ordner;
  for (const Modus modus : {Modus::Installieren, Modus::Reparieren, Modus::Probelauf}) {
    SCOPED_TRACE(static_cast<int>(modus));
    auto r = laufen(false, modus);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fehler::ordnername_unbrauchbar(technik)) << r.error().technik;
    EXPECT_NE(r.error().technik.find("/J\uFFFDrgen/minecraft: "), std::string::npos);
    EXPECT_TRUE(meldungen.empty());
    EXPECT_EQ(umgebung().anfragen_holen(), std::vector<std::string>{});
    EXPECT_EQ(abbild(eltern), vorher);
  }
}

// The size pinned with the AutoModpack digest reaches the download: a jar longer than its pin is
// refused before it is written, and nothing lands in mods.
TEST_F(Lauf, AutoModpackLongerThanItsPinIsRefused) {
  k.automodpack_pruefsumme.groesse = JAR.size() - 1;
  auto r = laufen(false, Modus::Probelauf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().titel, "Keine Verbindung zum Internet");
  EXPECT_TRUE(r.error().technik.ends_with(": Server kündigt " + std::to_string(JAR.size()) +
                                          " Bytes an, erwartet sind höchstens " +
                                          std::to_string(JAR.size() - 1)))
      << r.error().technik;
  EXPECT_FALSE(fs::exists(m / SPIELORDNER_NAME / "mods" / AUTOMODPACK_DATEI));
}

}  // namespace
}  // namespace vilm
