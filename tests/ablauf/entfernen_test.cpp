#include "ablauf/entfernen.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <set>

#include "grundlage/utf8.hpp"
#include "hilfen.hpp"
#include "launcher/orte.hpp"
#include "plattform/atomar.hpp"

namespace vilm {
namespace {

using test::lesen;
using test::schreiben;
using test::Testordner;

const std::string MIT = R"({
  "profiles": {
    "a": {
      "name": "Erstes"
    },
    "vilm-tronk": {
      "name": "Vilm-Tronk",
      "type": "custom"
    },
    "b": {
      "name": "Zweites"
    }
  },
  "version": 3
}
)";
const std::string OHNE_ERWARTET = R"({
  "profiles": {
    "a": {
      "name": "Erstes"
    },
    "b": {
      "name": "Zweites"
    }
  },
  "version": 3
}
)";
// Not in our text form, so any rewrite would show.
const std::string FREMD = "{\"profiles\":{\"a\":{}},   \"x\":1.50}";

struct Mc {
  Testordner t;
  fs::path m = t.pfad();
  fs::path haupt = m / "launcher_profiles.json";
  fs::path store = m / "launcher_profiles_microsoft_store.json";
  fs::path spiel = m / "vilm-tronk";

  void spielordner_fuellen() {
    fs::create_directories(spiel / "mods");
    fs::create_directories(spiel / "saves/Welt/region");
    schreiben(spiel / "mods/automodpack-mc1.21.1-neoforge-4.0.6.jar", "jar");
    schreiben(spiel / "saves/Welt/region/r.0.0.mca", "welt");
    fs::create_symlink(m, spiel / "link-nach-oben");  // must not be followed
  }
};

ino_t inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(Entfernen, TakesOnlyOurEntryOutAndDeletesTheGameFolder) {
  Mc mc;
  schreiben(mc.haupt, MIT);
  mc.spielordner_fuellen();
  schreiben(mc.m / "options.txt", "bleibt");
  ASSERT_TRUE(entfernen(mc.m, false));
  EXPECT_EQ(lesen(mc.haupt), OHNE_ERWARTET);
  EXPECT_EQ(lesen(mc.m / "launcher_profiles.json.vilm-tronk.bak"), MIT);
  EXPECT_EQ(lesen(mc.m / "launcher_profiles.json.vor-vilm-tronk"), MIT);
  EXPECT_FALSE(fs::exists(fs::symlink_status(mc.spiel)));
  EXPECT_EQ(lesen(mc.m / "options.txt"), "bleibt");
  EXPECT_EQ(
      test::namen_in(mc.m),
      (std::set<std::string>{"launcher_profiles.json", "launcher_profiles.json.vor-vilm-tronk",
                             "launcher_profiles.json.vilm-tronk.bak", "options.txt"}));

  // A second run finds nothing and writes nothing.
  const ino_t vorher = inode(mc.haupt);
  schreiben(mc.m / "launcher_profiles.json.vilm-tronk.bak", "markiert");
  ASSERT_TRUE(entfernen(mc.m, false));
  EXPECT_EQ(inode(mc.haupt), vorher);
  EXPECT_EQ(lesen(mc.m / "launcher_profiles.json.vilm-tronk.bak"), "markiert");
}

TEST(Entfernen, FileWithoutEntryIsNeitherBackedUpNorRewritten) {
  Mc mc;
  schreiben(mc.haupt, FREMD);
  schreiben(mc.store, MIT);
  const ino_t vorher = inode(mc.haupt);
  ASSERT_TRUE(entfernen(mc.m, false));
  EXPECT_EQ(lesen(mc.haupt), FREMD);
  EXPECT_EQ(inode(mc.haupt), vorher);
  EXPECT_FALSE(fs::exists(mc.m / "launcher_profiles.json.vilm-tronk.bak"));
  EXPECT_FALSE(fs::exists(mc.m / "launcher_profiles.json.vor-vilm-tronk"));
  EXPECT_EQ(lesen(mc.store), OHNE_ERWARTET);
  EXPECT_EQ(lesen(mc.m / "launcher_profiles_microsoft_store.json.vilm-tronk.bak"), MIT);
}

TEST(Entfernen, BothFilesChanged) {
  Mc mc;
  schreiben(mc.haupt, "\xEF\xBB\xBF" + MIT);
  schreiben(mc.store, MIT);
  ASSERT_TRUE(entfernen(mc.m, false));
  EXPECT_EQ(lesen(mc.haupt), OHNE_ERWARTET);
  EXPECT_EQ(lesen(mc.store), OHNE_ERWARTET);
  EXPECT_EQ(lesen(mc.m / "launcher_profiles.json.vilm-tronk.bak"), "\xEF\xBB\xBF" + MIT);
}

TEST(Entfernen, NothingThereIsNoFailure) {
  Mc mc;
  EXPECT_TRUE(entfernen(mc.m, false));
  EXPECT_TRUE(entfernen(mc.m / "fehlt", false));
  schreiben(mc.spiel, "eine Datei, kein Ordner");
  EXPECT_TRUE(entfernen(mc.m, false));
  EXPECT_EQ(lesen(mc.spiel), "eine Datei, kein Ordner");
}

TEST(Entfernen, DamagedFileStopsTheRemovalThere) {
  {
    SCOPED_TRACE("first file damaged");
    Mc mc;
    schreiben(mc.haupt, "[]");
    schreiben(mc.store, MIT);
    mc.spielordner_fuellen();
    auto r = entfernen(mc.m, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fehler::profil_datei_durcheinander(anzeige(mc.haupt) +
                                                            ": oberste Ebene ist kein Objekt"));
    EXPECT_EQ(lesen(mc.store), MIT);
    EXPECT_TRUE(fs::exists(mc.spiel / "saves/Welt/region/r.0.0.mca"));
  }
  {
    SCOPED_TRACE("second file damaged");
    Mc mc;
    schreiben(mc.haupt, MIT);
    schreiben(mc.store, "{\"profiles\":[]}");
    mc.spielordner_fuellen();
    auto r = entfernen(mc.m, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().titel, "Die Profil-Datei des Launchers ist durcheinander");
    EXPECT_EQ(lesen(mc.haupt), OHNE_ERWARTET);
    EXPECT_TRUE(fs::exists(mc.spiel / "mods"));
  }
}

TEST(Entfernen, BackupOrWriteFailureStopsBeforeTheFileChanges) {
  {
    SCOPED_TRACE("backup");
    Mc mc;
    schreiben(mc.haupt, MIT);
    fs::create_directories(mc.m / "launcher_profiles.json.vilm-tronk.bak/voll");
    mc.spielordner_fuellen();
    auto r = entfernen(mc.m, false);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().technik.starts_with("Sicherung ")) << r.error().technik;
    EXPECT_EQ(lesen(mc.haupt), MIT);
    EXPECT_TRUE(fs::exists(mc.spiel / "mods"));
  }
  {
    SCOPED_TRACE("write");
    Mc mc;
    // Compact on disk, much longer in our text form: a file size limit between the two lets the
    // backups through and stops the write.
    const std::string kompakt = R"({"profiles":{"vilm-tronk":{}},"x":[[[[[[[[[[[[1]]]]]]]]]]]]})";
    schreiben(mc.haupt, kompakt);
    const pid_t kind = ::fork();
    if (kind == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlim_t grenze = kompakt.size() + 10;
      rlimit r_grenze{grenze, grenze};
      if (::setrlimit(RLIMIT_FSIZE, &r_grenze) != 0) ::_exit(10);
      auto r = entfernen(mc.m, false);
      if (r) ::_exit(11);
      static const std::regex EINMALIG(R"(\.[A-Za-z0-9]{6}\.vilm-tronk\.tmp)");
      const std::string technik =
          std::regex_replace(r.error().technik, EINMALIG, ".XXXXXX.vilm-tronk.tmp");
      ::_exit(technik == anzeige(plattform::temp_pfad(mc.haupt, "XXXXXX")) + ": File too large"
                  ? 0
                  : 12);
    }
    ASSERT_GT(kind, 0);
    EXPECT_EQ(test::abwarten(kind), 0);
    EXPECT_EQ(lesen(mc.haupt), kompakt);
    EXPECT_EQ(lesen(mc.m / "launcher_profiles.json.vilm-tronk.bak"), kompakt);
    EXPECT_EQ(
        test::namen_in(mc.m),
        (std::set<std::string>{"launcher_profiles.json", "launcher_profiles.json.vor-vilm-tronk",
                               "launcher_profiles.json.vilm-tronk.bak"}));
  }
}

// The unprivileged user a removal runs as when the tests run as root.
constexpr uid_t NIEMAND = 65534;

// The removal in a child, as NIEMAND when we are root (as ourselves otherwise). Its exit code:
// 0 the removal failed with "<spielordner>: Permission denied", 10 the user could not be
// dropped, 11 the removal succeeded, 12 another error.
int entfernen_als_niemand(const Mc& mc) {
  const bool root = ::geteuid() == 0;
  const pid_t kind = ::fork();
  if (kind == 0) {
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(NIEMAND) != 0 || ::setuid(NIEMAND) != 0))
      ::_exit(10);
    auto r = entfernen(mc.m, false);
    if (r) ::_exit(11);
    ::_exit(r.error() == fehler::nichts_gespeichert(anzeige(mc.spiel) + ": Permission denied")
                ? 0
                : 12);
  }
  return kind < 0 ? -1 : test::abwarten(kind);
}

// Part of the game folder belongs to root and the removal runs as an ordinary user.
TEST(Entfernen, GameFolderThatCannotBeDeletedNamesTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  Mc mc;
  fs::create_directories(mc.spiel / "gesperrt");
  schreiben(mc.spiel / "gesperrt/datei", "x");
  fs::permissions(mc.m, fs::perms::all);
  fs::permissions(mc.spiel, fs::perms::all);
  fs::permissions(mc.spiel / "gesperrt",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(entfernen_als_niemand(mc), 0);
  EXPECT_TRUE(fs::exists(mc.spiel / "gesperrt/datei"));
}

// A folder inside the game folder that is read-only for the user running the removal. Root gets
// past any permission, so as root the removal runs in a child under an unprivileged user that
// owns the folders; anyone else runs it as themselves.
TEST(Entfernen, ReadOnlyFolderInsideTheGameFolderStopsTheRemoval) {
  Mc mc;
  fs::create_directories(mc.spiel / "saves/Welt");
  schreiben(mc.spiel / "saves/Welt/level.dat", "welt");
  schreiben(mc.spiel / "options.txt", "x");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(mc.m.c_str(), NIEMAND, NIEMAND), 0);
    for (const auto& e : fs::recursive_directory_iterator(mc.m))
      ASSERT_EQ(::lchown(e.path().c_str(), NIEMAND, NIEMAND), 0) << e.path();
  }
  fs::permissions(mc.spiel / "saves/Welt", fs::perms::owner_read | fs::perms::owner_exec);
  const int code = entfernen_als_niemand(mc);
  fs::permissions(mc.spiel / "saves/Welt", fs::perms::owner_all);
  if (code == 10) GTEST_SKIP() << "cannot drop to an unprivileged user here";
  EXPECT_EQ(code, 0) << "11: the removal succeeded, 12: another error";
  EXPECT_EQ(lesen(mc.spiel / "saves/Welt/level.dat"), "welt");
}

}  // namespace
}  // namespace vilm
