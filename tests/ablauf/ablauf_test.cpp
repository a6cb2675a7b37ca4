#include <gtest/gtest.h>

#include <set>

#include "ablauf/einrichten.hpp"
#include "hilfen.hpp"

namespace vilm {
namespace {

// What each choice does to the run is in lauf_test.cpp (Lauf.ModeAndPresenceDecideWhichStepsRun).
TEST(SchritteWaehlen, ModeAndPresenceDecideTheJavaAndNeoforgeSteps) {
  struct Fall {
    Modus modus;
    bool vorhanden;
    SchrittWahl wahl;
  };
  const Fall faelle[] = {
      {Modus::Installieren, false, SchrittWahl::Ausfuehren},
      {Modus::Installieren, true, SchrittWahl::SchonDa},
      {Modus::Reparieren, false, SchrittWahl::Ausfuehren},
      {Modus::Reparieren, true, SchrittWahl::Ausfuehren},
      {Modus::Probelauf, true, SchrittWahl::SchonDa},
      {Modus::Probelauf, false, SchrittWahl::Ausgelassen},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(schritte_waehlen(f.modus, f.vorhanden), f.wahl)
        << static_cast<int>(f.modus) << " " << f.vorhanden;
  }
}

TEST(Ergebnis, JsonMembersInOrder) {
  Ergebnis e;
  e.spielordner = "/mc/vilm-tronk";
  e.profil_dateien = {"/mc/launcher_profiles.json"};
  e.java_args = "-Xmx4G -Xms1G -XX:+UseG1GC";
  e.speicher = {8, 4, std::string("Hinweis")};
  e.neoforge_neu = true;
  EXPECT_EQ(als_json(e).dump(),
            R"({"spielordner":"/mc/vilm-tronk","profil_dateien":["/mc/launcher_profiles.json"],)"
            R"("java_args":"-Xmx4G -Xms1G -XX:+UseG1GC","speicher":{"gesamt_gb":8,"xmx_gb":4,)"
            R"("hinweis":"Hinweis"},"neoforge_neu":true,"nachladen_mb":150})");
  e.speicher.hinweis.reset();
  e.profil_dateien.clear();
  e.neoforge_neu = false;
  EXPECT_EQ(als_json(e)["speicher"]["hinweis"], nullptr);
  EXPECT_EQ(als_json(e)["profil_dateien"], nlohmann::ordered_json::array());
  EXPECT_EQ(als_json(e)["neoforge_neu"], false);
}

// java must start from the run's folder: where the temporary folder is mounted noexec, the run
// goes to the user's cache folder (made private when new), if programs may start there.
TEST(TempBasis, NoexecTemporaryFolderMovesToTheCache) {
  namespace fs = std::filesystem;
  test::Testordner t;
  const fs::path tmp = t / "tmp";
  const fs::path cache = t / "heim/.cache";
  fs::create_directories(tmp);
  fs::create_directories(t / "heim");
  test::Umgebung tmpdir("TMPDIR", tmp.string());
  test::Umgebung heim("HOME", (t / "heim").string());
  test::Umgebung xdg("XDG_CACHE_HOME", std::nullopt);
  struct Fall {
    const char* name;
    std::set<fs::path> noexec;
    fs::path erwartet;
  };
  const Fall faelle[] = {
      {"temporary folder allows programs", {}, tmp},
      {"temporary folder noexec", {tmp}, cache},
      {"cache noexec as well", {tmp, cache}, tmp},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove_all(cache);
    auto b = temp_basis([&](const fs::path& p) { return !f.noexec.contains(p); });
    ASSERT_TRUE(b) << b.error().technik;
    EXPECT_EQ(*b, f.erwartet);
    if (f.noexec.contains(tmp)) {
      ASSERT_TRUE(fs::is_directory(cache));
      EXPECT_EQ(fs::status(cache).permissions(), fs::perms::owner_all);
    }
  }
  // A cache folder that is there already keeps its mode.
  fs::permissions(cache, fs::perms(0755));
  auto b = temp_basis([&](const fs::path& p) { return p != tmp; });
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, cache);
  EXPECT_EQ(fs::status(cache).permissions(), fs::perms(0755));
}

}  // namespace
}  // namespace vilm
