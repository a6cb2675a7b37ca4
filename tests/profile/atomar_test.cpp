#include "profile/atomar.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "grundlage/utf8.hpp"
#include "hilfen.hpp"
#include "launcher/orte.hpp"

namespace vilm {
namespace {

using test::TempOrdner;

TEST(Atomar, TempPathReplacesTheExtension) {
  const std::pair<const char*, const char*> faelle[] = {
      {"/mc/launcher_profiles.json", "/mc/launcher_profiles.vilm-tronk.tmp"},
      {"/mc/vilm-tronk/servers.dat", "/mc/vilm-tronk/servers.vilm-tronk.tmp"},
      {"/mc/a.b.c", "/mc/a.b.vilm-tronk.tmp"},
      {"/mc/ohne", "/mc/ohne.vilm-tronk.tmp"},
      {"/mc/.versteckt", "/mc/.versteckt.vilm-tronk.tmp"},
      {"/mc/.versteckt.json", "/mc/.versteckt.vilm-tronk.tmp"},
      {"relativ.json", "relativ.vilm-tronk.tmp"},
  };
  for (const auto& [ziel, temp] : faelle) EXPECT_EQ(temp_pfad(ziel), fs::path(temp)) << ziel;
}

TEST(Atomar, WritesNewAndReplacesOldWithoutLeavingTheTempFile) {
  TempOrdner t;
  const fs::path ziel = t / "launcher_profiles.json";
  ASSERT_TRUE(atomar_schreiben(ziel, "eins"));
  EXPECT_EQ(test::lesen(ziel), "eins");
  fs::permissions(ziel, fs::perms::owner_read | fs::perms::owner_write);
  const std::string gross(3 * 1024 * 1024 + 17, 'x');
  ASSERT_TRUE(atomar_schreiben(ziel, gross));
  EXPECT_EQ(test::lesen(ziel), gross);
  ASSERT_TRUE(atomar_schreiben(ziel, ""));
  EXPECT_EQ(test::lesen(ziel), "");
  EXPECT_FALSE(fs::exists(temp_pfad(ziel)));
  // A file only its owner could read stays so.
  EXPECT_EQ(fs::status(ziel).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Atomar, TempFileNotCreatableLeavesOriginalUnchanged) {
  TempOrdner t;
  const fs::path ziel = t / "launcher_profiles.json";
  const std::string original = "{\"profiles\":{}}\r\n\xEF\xBB\xBF";
  test::schreiben(ziel, original);
  fs::create_directory(temp_pfad(ziel));  // a directory where the temp file has to go
  auto r = atomar_schreiben(ziel, "neu");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fehler::nichts_gespeichert(anzeige(temp_pfad(ziel)) + ": Is a directory"));
  EXPECT_EQ(test::lesen(ziel), original);

  // A folder that is a regular file: the temp path is named as well.
  test::schreiben(t / "datei", "x");
  auto r2 = atomar_schreiben(t / "datei/servers.dat", "neu");
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().technik, anzeige(t / "datei/servers.vilm-tronk.tmp") + ": Not a directory");
}

TEST(Atomar, FailingRenameRemovesTheTempFile) {
  TempOrdner t;
  const fs::path ziel = t / "launcher_profiles.json";
  fs::create_directories(ziel / "inhalt");  // rename cannot replace a directory
  auto r = atomar_schreiben(ziel, "neu");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().titel, "Konnte nichts speichern");
  EXPECT_EQ(r.error().technik, anzeige(ziel) + ": Is a directory");
  EXPECT_FALSE(fs::exists(temp_pfad(ziel)));
  EXPECT_TRUE(fs::is_directory(ziel / "inhalt"));
}

// A write that stops half-way, in a child whose file size limit is smaller than the data.
TEST(Atomar, WriteFailingHalfWayLeavesOriginalIntact) {
  TempOrdner t;
  const fs::path ziel = t / "launcher_profiles.json";
  const std::string original(10000, 'o');
  const std::string neu(1 << 20, 'n');
  for (bool signal_ignoriert : {true, false}) {
    SCOPED_TRACE(signal_ignoriert ? "EFBIG" : "SIGXFSZ");
    test::schreiben(ziel, original);
    const pid_t kind = ::fork();
    if (kind == 0) {
      if (signal_ignoriert) std::signal(SIGXFSZ, SIG_IGN);
      rlimit grenze{65536, 65536};
      if (::setrlimit(RLIMIT_FSIZE, &grenze) != 0) ::_exit(10);
      auto r = atomar_schreiben(ziel, neu);
      if (r) ::_exit(11);
      if (r.error() != fehler::nichts_gespeichert(anzeige(temp_pfad(ziel)) + ": File too large"))
        ::_exit(12);
      ::_exit(0);
    }
    ASSERT_GT(kind, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    if (signal_ignoriert) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    }
    EXPECT_EQ(test::lesen(ziel), original);
    // The partial temp file stays; the next run writes over it.
    EXPECT_EQ(fs::file_size(temp_pfad(ziel)), 65536u);
    ASSERT_TRUE(atomar_schreiben(ziel, neu));
    EXPECT_EQ(test::lesen(ziel), neu);
    EXPECT_FALSE(fs::exists(temp_pfad(ziel)));
  }
}

// Refused by the system rather than by our checks: an unprivileged child in a root-owned folder.
TEST(Atomar, UnprivilegedWriterIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  TempOrdner t;
  const fs::path ziel = t / "launcher_profiles.json";
  test::schreiben(ziel, "alt");
  fs::permissions(t.pfad(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const pid_t kind = ::fork();
  if (kind == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    auto r = atomar_schreiben(ziel, "neu");
    if (r) ::_exit(11);
    ::_exit(r.error().technik == anzeige(temp_pfad(ziel)) + ": Permission denied" ? 0 : 12);
  }
  ASSERT_GT(kind, 0);
  EXPECT_EQ(test::abwarten(kind), 0);
  EXPECT_EQ(test::lesen(ziel), "alt");
}

}  // namespace
}  // namespace vilm
