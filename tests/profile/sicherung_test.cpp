#include "profile/sicherung.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "grundlage/utf8.hpp"
#include "hilfen.hpp"

namespace vilm::profil {
namespace {

namespace fs = std::filesystem;

using test::lesen;
using test::namen_in;
using test::schreiben;
using test::Testordner;

TEST(Sichern, FirstCopyOnceLatestEveryTime) {
  Testordner t;
  const fs::path datei = t / "launcher_profiles.json";
  schreiben(datei, "eins");
  ASSERT_TRUE(sichern(datei));
  schreiben(datei, "zwei");
  ASSERT_TRUE(sichern(datei));
  EXPECT_EQ(lesen(t / "launcher_profiles.json.vor-vilm-tronk"), "eins");
  EXPECT_EQ(lesen(t / "launcher_profiles.json.vilm-tronk.bak"), "zwei");
  EXPECT_EQ(lesen(datei), "zwei");
  EXPECT_EQ(namen_in(t.pfad()), (std::set<std::string>{"launcher_profiles.json",
                                                       "launcher_profiles.json.vor-vilm-tronk",
                                                       "launcher_profiles.json.vilm-tronk.bak"}));
}

TEST(Sichern, NameThatIsNotTextUsesTheUsualName) {
  Testordner t;
  if (!test::nimmt_namen(t.pfad(), "profil\xFF.json")) GTEST_SKIP() << test::KEIN_UTF8_NAME;
  const fs::path datei = t / "profil\xFF.json";
  schreiben(datei, "x");
  ASSERT_TRUE(sichern(datei));
  EXPECT_EQ(lesen(t / "launcher_profiles.json.vor-vilm-tronk"), "x");
  EXPECT_EQ(lesen(t / "launcher_profiles.json.vilm-tronk.bak"), "x");
}

// A failure names the file that failed: the profile file when it cannot be read, the backup
// when that cannot be written.
TEST(Sichern, FailuresNameTheFileThatFailed) {
  Testordner t;
  const fs::path datei = t / "launcher_profiles.json";
  {
    auto r = sichern(datei);  // nothing to copy
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().titel, "Konnte nichts speichern");
    EXPECT_EQ(r.error().technik, "Sicherung " + anzeige(datei) + ": No such file or directory");
  }
  {
    fs::create_directories(t / "ordner.json");  // a folder cannot be read as a file
    auto r = sichern(t / "ordner.json");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().technik, "Sicherung " + anzeige(t / "ordner.json") + ": Is a directory");
    EXPECT_FALSE(fs::exists(t / "ordner.json.vor-vilm-tronk"));
  }
  schreiben(datei, "x");
  fs::create_directories(t / "launcher_profiles.json.vilm-tronk.bak/voll");
  auto r = sichern(datei);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().technik.starts_with(
      "Sicherung " + anzeige(t / "launcher_profiles.json.vilm-tronk.bak") + ": "))
      << r.error().technik;
  EXPECT_EQ(lesen(t / "launcher_profiles.json.vor-vilm-tronk"), "x");
}

// A copy that stops half-way (file size limit in a child) leaves no first backup behind, so the
// next run makes it whole instead of keeping a cut-off one for ever.
TEST(Sichern, CopyCutShortLeavesNoFirstBackup) {
  Testordner t;
  const fs::path datei = t / "launcher_profiles.json";
  const std::string inhalt(200000, 'p');
  schreiben(datei, inhalt);
  const pid_t kind = ::fork();
  if (kind == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit grenze{65536, 65536};
    if (::setrlimit(RLIMIT_FSIZE, &grenze) != 0) ::_exit(10);
    ::_exit(sichern(datei) ? 11 : 0);
  }
  ASSERT_GT(kind, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(namen_in(t.pfad()), (std::set<std::string>{"launcher_profiles.json"}));

  ASSERT_TRUE(sichern(datei));
  EXPECT_EQ(lesen(t / "launcher_profiles.json.vor-vilm-tronk"), inhalt);
  EXPECT_EQ(lesen(t / "launcher_profiles.json.vilm-tronk.bak"), inhalt);
}

}  // namespace
}  // namespace vilm::profil
