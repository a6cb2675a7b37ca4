#include "launcher/orte.hpp"

#include <gtest/gtest.h>
#include <pwd.h>

#include <functional>
#include <optional>
#include <vector>

#include "hilfen.hpp"

namespace vilm {
namespace {

using test::schreiben;
using test::Testordner;
using test::Umgebung;

// Where the launcher keeps its folder below the home folder on this system.
#if defined(__APPLE__)
const fs::path MC_UNTER_HEIM = "Library/Application Support/minecraft";
#else
const fs::path MC_UNTER_HEIM = ".minecraft";
#endif

fs::path heim_aus_passwd() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? fs::path(pw->pw_dir) : fs::path();
}

TEST(Orte, OverrideIsTakenAsSet) {
  Umgebung u("VILM_TRONK_MC_ORDNER", "/gibt/es/nicht");
  EXPECT_EQ(minecraft_ordner_finden(), fs::path("/gibt/es/nicht"));
  EXPECT_FALSE(echter_ordner());
  {
    Umgebung tilde("VILM_TRONK_MC_ORDNER", "~/mc");
    EXPECT_EQ(minecraft_ordner_finden(), fs::path("~/mc"));
  }
  auto r = ordner_oder_fehler();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, fs::path("/gibt/es/nicht"));
}

TEST(Orte, EmptyOverrideBehavesAsUnset) {
  Umgebung heim("HOME", "/home/probe");
  for (std::optional<std::string> wert :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    Umgebung u("VILM_TRONK_MC_ORDNER", wert);
    EXPECT_TRUE(echter_ordner());
    EXPECT_EQ(minecraft_ordner_finden(), fs::path("/home/probe") / MC_UNTER_HEIM);
  }
}

TEST(Orte, HomeFromUserDatabaseWhenHomeUnsetOrEmpty) {
  Umgebung u("VILM_TRONK_MC_ORDNER", std::nullopt);
  const fs::path erwartet = heim_aus_passwd() / MC_UNTER_HEIM;
  ASSERT_FALSE(heim_aus_passwd().empty());
  {
    Umgebung heim("HOME", std::nullopt);
    EXPECT_EQ(minecraft_ordner_finden(), erwartet);
  }
  {
    Umgebung heim("HOME", "");
    EXPECT_EQ(minecraft_ordner_finden(), erwartet);
  }
}

// A user without an entry in the user database and without HOME has no Minecraft folder, and
// opening the launcher fails before anything is started.
TEST(Orte, NoHomeFolderGivesLauncherNotFound) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to a user without passwd entry";
  Testordner t;
  const fs::path spur = t / "gestartet";
  fs::create_directories(t / "bin");
  schreiben(t / "bin/gtk-launch", "#!/bin/sh\ntouch '" + spur.string() + "'\n");
  fs::permissions(t / "bin/gtk-launch", fs::perms::all);
  const pid_t kind = ::fork();
  if (kind == 0) {
    ::unsetenv("VILM_TRONK_MC_ORDNER");
    ::unsetenv("HOME");
    ::setenv("PATH", (t / "bin").c_str(), 1);
    if (::setgid(54321) != 0 || ::setuid(54321) != 0) ::_exit(10);
    if (::getpwuid(54321) != nullptr) ::_exit(11);
    if (minecraft_ordner_finden()) ::_exit(12);
    auto o = ordner_oder_fehler();
    if (o || o.error() != fehler::launcher_nicht_gefunden("kein Benutzerordner")) ::_exit(13);
    auto l = launcher_oeffnen();
    if (l || l.error() != fehler::launcher_nicht_gefunden("kein Benutzerordner")) ::_exit(14);
    ::_exit(0);
  }
  ASSERT_GT(kind, 0);
  EXPECT_EQ(test::abwarten(kind), 0);
  EXPECT_FALSE(fs::exists(spur));
}

#if !defined(__APPLE__)
// Real folders below a home folder: the package's ~/.minecraft, Flathub's folder, or both.
TEST(Orte, LinuxFolderFromTheProfileFilesOnDisk) {
  Umgebung u("VILM_TRONK_MC_ORDNER", std::nullopt);
  Testordner t;
  Umgebung heim("HOME", t.pfad().string());
  const fs::path paket = t / ".minecraft";
  const fs::path flatpak = t / ".var/app/com.mojang.Minecraft/.minecraft";
  const auto zeit = fs::file_time_type::clock::now();
  using std::chrono::hours;
  struct Fall {
    const char* name;
    void (*aufbau)(const fs::path& paket, const fs::path& flatpak, fs::file_time_type zeit);
    bool flatpak_erwartet;
  };
  const Fall faelle[] = {
      {"nothing: the default, as before",
       [](const fs::path&, const fs::path&, fs::file_time_type) {}, false},
      {"only Flathub's launcher was started",
       [](const fs::path&, const fs::path& f, fs::file_time_type) {
         schreiben(f / "launcher_profiles.json", "{}");
       },
       true},
      {"~/.minecraft exists but holds no profile file",
       [](const fs::path& p, const fs::path& f, fs::file_time_type) {
         fs::create_directory(p / "versions");
         fs::create_directory(p / "launcher_profiles.json");  // a directory does not count
         schreiben(f / "launcher_profiles_microsoft_store.json", "{}");
       },
       true},
      {"both, Flathub's used last",
       [](const fs::path& p, const fs::path& f, fs::file_time_type z) {
         schreiben(p / "launcher_profiles.json", "{}");
         schreiben(f / "launcher_profiles.json", "{}");
         fs::last_write_time(p / "launcher_profiles.json", z - hours(48));
         fs::last_write_time(f / "launcher_profiles.json", z - hours(1));
       },
       true},
      {"both, the package's used last (its second file is the newer)",
       [](const fs::path& p, const fs::path& f, fs::file_time_type z) {
         schreiben(p / "launcher_profiles.json", "{}");
         schreiben(p / "launcher_profiles_microsoft_store.json", "{}");
         schreiben(f / "launcher_profiles.json", "{}");
         fs::last_write_time(p / "launcher_profiles.json", z - hours(48));
         fs::last_write_time(p / "launcher_profiles_microsoft_store.json", z);
         fs::last_write_time(f / "launcher_profiles.json", z - hours(1));
       },
       false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove_all(paket);
    fs::remove_all(t / ".var");
    fs::create_directories(paket);
    fs::create_directories(flatpak);
    f.aufbau(paket, flatpak, zeit);
    const fs::path erwartet = f.flatpak_erwartet ? flatpak : paket;
    EXPECT_EQ(minecraft_ordner_finden(), erwartet);
    auto r = ordner_oder_fehler();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, erwartet);
    // A dry run is refused on either place, whichever is chosen.
    EXPECT_EQ(moegliche_minecraft_ordner(), (std::vector<fs::path>{paket, flatpak}));
  }
  Umgebung ueber("VILM_TRONK_MC_ORDNER", (t / "kopie").string());
  EXPECT_EQ(minecraft_ordner_finden(), t / "kopie");
  EXPECT_EQ(moegliche_minecraft_ordner(), std::vector<fs::path>{t / "kopie"});
}
#endif

TEST(Orte, GameFolderAndNeoForgeVersionFile) {
  Testordner t;
  EXPECT_EQ(spielordner_von(t.pfad()), t / "vilm-tronk");
  const fs::path v = t / "versions/neoforge-21.1.226";
  EXPECT_FALSE(neoforge_vorhanden_pruefen(t.pfad(), "neoforge-21.1.226"));
  fs::create_directories(v / "neoforge-21.1.226.json");  // a directory does not count
  EXPECT_FALSE(neoforge_vorhanden_pruefen(t.pfad(), "neoforge-21.1.226"));
  fs::remove(v / "neoforge-21.1.226.json");
  schreiben(v / "neoforge-21.1.226.json", R"({"id": "neoforge-21.1.226", "libraries": []})");
  EXPECT_TRUE(neoforge_vorhanden_pruefen(t.pfad(), "neoforge-21.1.226"));
  EXPECT_FALSE(neoforge_vorhanden_pruefen(t.pfad(), "neoforge-21.1.225"));
  EXPECT_FALSE(neoforge_vorhanden_pruefen(t / "versions/neoforge-21.1.226/neoforge-21.1.226.json",
                                          "neoforge-21.1.226"));
}

// A NeoForge as the installer leaves it when it has run to its end: the version file and the two
// libraries it lists, one with path, size and SHA-1, one by its Maven name only.
struct NeoforgeOrdner {
  Testordner t;
  std::string versionsdatei = R"({
  "id": "neoforge-21.1.226",
  "inheritsFrom": "1.21.1",
  "libraries": [
    {
      "name": "net.neoforged:neoforge:21.1.226:universal",
      "downloads": {
        "artifact": {
          "sha1": "0859d8e51fd05529093e7aa75afa96810d8f3ece",
          "size": 13,
          "url": "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar",
          "path": "net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar"
        }
      }
    },
    {
      "name": "org.ow2.asm:asm:9.7"
    }
  ]
})";
  const fs::path universal =
      t / "libraries/net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar";
  const fs::path asm_jar = t / "libraries/org/ow2/asm/asm/9.7/asm-9.7.jar";

  void anlegen() {
    for (const auto& p : {t / "versions/neoforge-21.1.226/x", universal, asm_jar})
      fs::create_directories(p.parent_path());
    schreiben(t / "versions/neoforge-21.1.226/neoforge-21.1.226.json", versionsdatei);
    schreiben(universal, "universal jar");
    schreiben(asm_jar, "asm 9.7");
  }
  void ersetzen(std::string_view alt, std::string_view neu) {
    const auto stelle = versionsdatei.find(alt);
    ASSERT_NE(stelle, std::string::npos) << alt;
    versionsdatei.replace(stelle, alt.size(), neu);
  }
};

TEST(Orte, NeoForgeCountsOnlyWhenWhole) {
  struct Fall {
    const char* name;
    std::function<void(NeoforgeOrdner&)> aendern;  // before the files are laid out
    std::function<void(NeoforgeOrdner&)> danach;   // after
    std::string luecke_beginn;                     // empty: whole
  };
  const std::vector<Fall> faelle = {
      {"whole", {}, {}, ""},
      {"digest in capitals",
       [](auto& o) {
         o.ersetzen("0859d8e51fd05529093e7aa75afa96810d8f3ece",
                    "0859D8E51FD05529093E7AA75AFA96810D8F3ECE");
       },
       {},
       ""},
      {"cut short: the version file alone",
       {},
       [](auto& o) { fs::remove_all(o.t / "libraries"); },
       "net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar: fehlt"},
      {"library by name missing",
       {},
       [](auto& o) { fs::remove(o.asm_jar); },
       "org/ow2/asm/asm/9.7/asm-9.7.jar: fehlt"},
      {"library a folder",
       {},
       [](auto& o) {
         fs::remove(o.asm_jar);
         fs::create_directory(o.asm_jar);
       },
       "org/ow2/asm/asm/9.7/asm-9.7.jar: fehlt"},
      {"half downloaded",
       {},
       [](auto& o) { schreiben(o.universal, "univer"); },
       "net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar: 6 Bytes statt 13"},
      {"same size, other bytes",
       {},
       [](auto& o) { schreiben(o.universal, "UNIVERSAL JAR"); },
       "net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar: sha1 "},
      {"unreadable size",
       [](auto& o) { o.ersetzen("\"size\": 13", "\"size\": \"13\""); },
       {},
       "net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar: Größe unlesbar"},
      {"version file cut off",
       [](auto& o) { o.versionsdatei.resize(100); },
       {},
       "Versionsdatei: kein JSON-Objekt"},
      {"version file names another version",
       [](auto& o) {
         o.ersetzen("\"id\": \"neoforge-21.1.226\"", "\"id\": \"neoforge-21.1.225\"");
       },
       {},
       "Versionsdatei nennt nicht neoforge-21.1.226"},
      {"no library list",
       [](auto& o) { o.versionsdatei = R"({"id": "neoforge-21.1.226"})"; },
       {},
       "Versionsdatei ohne Bibliotheksliste"},
      {"path out of libraries",
       [](auto& o) {
         o.ersetzen("\"path\": \"net/neoforged",
                    "\"path\": \"../versions/../libraries/net/neoforged");
       },
       {},
       "Pfad außerhalb von libraries: ../versions"},
      {"absolute path",
       [](auto& o) { o.ersetzen("\"path\": \"net/neoforged", "\"path\": \"/net/neoforged"); },
       {},
       "Pfad außerhalb von libraries: /net"},
      {"name that is no Maven name",
       [](auto& o) { o.ersetzen("org.ow2.asm:asm:9.7", "asm-9.7"); },
       {},
       "kein Maven-Name: asm-9.7"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    NeoforgeOrdner o;
    if (f.aendern) f.aendern(o);
    o.anlegen();
    if (f.danach) f.danach(o);
    const auto luecke = neoforge_luecke(o.t.pfad(), "neoforge-21.1.226");
    EXPECT_EQ(neoforge_vorhanden_pruefen(o.t.pfad(), "neoforge-21.1.226"), !luecke);
    if (f.luecke_beginn.empty()) {
      EXPECT_FALSE(luecke) << *luecke;
    } else {
      ASSERT_TRUE(luecke);
      EXPECT_TRUE(luecke->starts_with(f.luecke_beginn)) << *luecke;
    }
  }
}

TEST(Orte, MavenNamesBecomePaths) {
  const std::pair<std::string_view, std::optional<fs::path>> faelle[] = {
      {"org.ow2.asm:asm:9.7", "org/ow2/asm/asm/9.7/asm-9.7.jar"},
      {"net.neoforged:neoforge:21.1.226:universal",
       "net/neoforged/neoforge/21.1.226/neoforge-21.1.226-universal.jar"},
      {"de.oceanlabs.mcp:mcp_config:1.21.1@zip",
       "de/oceanlabs/mcp/mcp_config/1.21.1/mcp_config-1.21.1.zip"},
      {"a:b:1:natives-linux@tar.gz", "a/b/1/b-1-natives-linux.tar.gz"},
      {"a:b", std::nullopt},
      {"a:b:1:c:d", std::nullopt},
      {"a::1", std::nullopt},
      {"a:b/../c:1", std::nullopt},
      {"a:b:1@", std::nullopt},
  };
  for (const auto& [name, pfad] : faelle) EXPECT_EQ(maven_pfad(name), pfad) << name;
}

TEST(Orte, ProfileFilesFound) {
  struct Fall {
    const char* name;
    void (*aufbau)(const fs::path& m);
    std::vector<std::string> erwartet;
  };
  const Fall faelle[] = {
      {"none", [](const fs::path&) {}, {}},
      {"both",
       [](const fs::path& m) {
         schreiben(m / "launcher_profiles_microsoft_store.json", "{}");
         schreiben(m / "launcher_profiles.json", "{}");
       },
       {"launcher_profiles.json", "launcher_profiles_microsoft_store.json"}},
      {"store only",
       [](const fs::path& m) { schreiben(m / "launcher_profiles_microsoft_store.json", "{}"); },
       {"launcher_profiles_microsoft_store.json"}},
      {"directory does not count",
       [](const fs::path& m) {
         fs::create_directory(m / "launcher_profiles.json");
         schreiben(m / "launcher_profiles_microsoft_store.json", "");
       },
       {"launcher_profiles_microsoft_store.json"}},
      {"link to a file counts, a dangling link not",
       [](const fs::path& m) {
         schreiben(m / "echt.json", "{}");
         fs::create_symlink(m / "echt.json", m / "launcher_profiles.json");
         fs::create_symlink(m / "fehlt.json", m / "launcher_profiles_microsoft_store.json");
       },
       {"launcher_profiles.json"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Testordner t;
    f.aufbau(t.pfad());
    std::vector<fs::path> erwartet;
    for (const auto& n : f.erwartet) erwartet.push_back(t / n);
    EXPECT_EQ(profil_dateien_finden(t.pfad()), erwartet);
  }
  // A Minecraft "folder" that is a regular file, and one that does not exist.
  Testordner t;
  schreiben(t / "datei", "x");
  EXPECT_TRUE(profil_dateien_finden(t / "datei").empty());
  EXPECT_TRUE(profil_dateien_finden(t / "fehlt").empty());
}

TEST(Orte, InstalledCheck) {
  struct Fall {
    const char* name;
    std::vector<std::string> inhalte;
    bool erwartet;
  };
  const Fall faelle[] = {
      {"no files", {}, false},
      {"profile present", {R"({"profiles":{"a":{},"vilm-tronk":{"name":"Vilm-Tronk"}}})"}, true},
      {"any value counts", {R"({"profiles":{"vilm-tronk":null}})"}, true},
      {"after byte-order marks",
       {"\xEF\xBB\xBF\xEF\xBB\xBF{\"profiles\":{\"vilm-tronk\":{}}}"},
       true},
      {"other profiles only", {R"({"profiles":{"vilm-tronk-alt":{}}})"}, false},
      {"key at top level only", {R"({"vilm-tronk":{},"profiles":{}})"}, false},
      {"no profiles member", {R"({"settings":{}})"}, false},
      {"broken first, good second", {"{\"profiles\":", R"({"profiles":{"vilm-tronk":{}}})"}, true},
      {"profiles is an array", {R"({"profiles":["vilm-tronk"]})"}, false},
      {"invalid UTF-8", {"{\"profiles\":{\"vilm-tronk\":{}},\"x\":\"\xFF\"}"}, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Testordner t;
    std::vector<fs::path> dateien;
    for (std::size_t i = 0; i < f.inhalte.size(); ++i) {
      dateien.push_back(t / ("p" + std::to_string(i) + ".json"));
      schreiben(dateien.back(), f.inhalte[i]);
    }
    EXPECT_EQ(installiert_pruefen(dateien), f.erwartet);
  }
  Testordner t;
  fs::create_directory(t / "ordner.json");
  EXPECT_FALSE(installiert_pruefen({t / "fehlt.json", t / "ordner.json"}));
}

}  // namespace
}  // namespace vilm
