#include "plattform/atomar.hpp"

#include <gtest/gtest.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <regex>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "grundlage/utf8.hpp"
#include "hilfen.hpp"
#include "launcher/orte.hpp"

namespace vilm {
namespace {

using namespace plattform;

using test::besitz;
using test::Testordner;

// The names our writes leave in a folder: nothing, whatever happened.
std::vector<std::string> temp_reste(const fs::path& ordner) {
  std::vector<std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(ordner)) {
    const std::string n = e.path().filename().native();
    if (n.ends_with(".vilm-tronk.tmp")) r.push_back(n);
  }
  return r;
}

// A technik that names a temp file, with its unique part masked.
std::string maskiert(const std::string& technik) {
  static const std::regex EINMALIG(R"(\.[A-Za-z0-9]{6}\.vilm-tronk\.tmp)");
  return std::regex_replace(technik, EINMALIG, ".XXXXXX.vilm-tronk.tmp");
}

std::string temp_technik(const fs::path& ziel, std::string_view ursache) {
  return anzeige(temp_pfad(ziel, "XXXXXX")) + ": " + std::string(ursache);
}

TEST(Atomar, TempPathReplacesTheExtension) {
  const std::pair<const char*, const char*> faelle[] = {
      {"/mc/launcher_profiles.json", "/mc/launcher_profiles.k3Xa9Q.vilm-tronk.tmp"},
      {"/mc/vilm-tronk/servers.dat", "/mc/vilm-tronk/servers.k3Xa9Q.vilm-tronk.tmp"},
      {"/mc/a.b.c", "/mc/a.b.k3Xa9Q.vilm-tronk.tmp"},
      {"/mc/ohne", "/mc/ohne.k3Xa9Q.vilm-tronk.tmp"},
      {"/mc/.versteckt", "/mc/.versteckt.k3Xa9Q.vilm-tronk.tmp"},
      {"/mc/.versteckt.json", "/mc/.versteckt.k3Xa9Q.vilm-tronk.tmp"},
      {"relativ.json", "relativ.k3Xa9Q.vilm-tronk.tmp"},
  };
  for (const auto& [ziel, temp] : faelle)
    EXPECT_EQ(temp_pfad(ziel, "k3Xa9Q"), fs::path(temp)) << ziel;
}

TEST(Atomar, WritesNewAndReplacesOldWithoutLeavingTheTempFile) {
  Testordner t;
  const fs::path ziel = t / "launcher_profiles.json";
  const mode_t alte_maske = ::umask(022);
  auto r = atomar_schreiben(ziel, "eins");
  ::umask(alte_maske);
  ASSERT_TRUE(r);
  EXPECT_EQ(test::lesen(ziel), "eins");
  // A new file gets the mode any new file gets.
  EXPECT_EQ(fs::status(ziel).permissions(), fs::perms(0644));
  fs::permissions(ziel, fs::perms::owner_read | fs::perms::owner_write);
  const std::string gross(3 * 1024 * 1024 + 17, 'x');
  ASSERT_TRUE(atomar_schreiben(ziel, gross));
  EXPECT_EQ(test::lesen(ziel), gross);
  ASSERT_TRUE(atomar_schreiben(ziel, ""));
  EXPECT_EQ(test::lesen(ziel), "");
  EXPECT_EQ(temp_reste(t.pfad()), std::vector<std::string>{});
  // A file only its owner could read stays so.
  EXPECT_EQ(fs::status(ziel).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Atomar, TempFileNotCreatableLeavesOriginalUnchanged) {
  Testordner t;
  const fs::path ziel = t / "launcher_profiles.json";
  const std::string original = "{\"profiles\":{}}\r\n\xEF\xBB\xBF";
  test::schreiben(ziel, original);
  // No descriptor left for the temp file (in a child, so the limit stays there).
  const pid_t kind = ::fork();
  if (kind == 0) {
    const int frei = ::dup(0);
    ::close(frei);
    rlimit vorher{};
    if (::getrlimit(RLIMIT_NOFILE, &vorher) != 0) ::_exit(10);
    rlimit grenze{static_cast<rlim_t>(frei), vorher.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &grenze) != 0) ::_exit(10);
    auto r = atomar_schreiben(ziel, "neu");
    // The check below needs descriptors again (the sanitizer's type checks open files).
    if (::setrlimit(RLIMIT_NOFILE, &vorher) != 0) ::_exit(10);
    if (r) ::_exit(11);
    ::_exit(maskiert(r.error().technik) == temp_technik(ziel, "Too many open files") ? 0 : 12);
  }
  ASSERT_GT(kind, 0);
  EXPECT_EQ(test::abwarten(kind), 0);
  EXPECT_EQ(test::lesen(ziel), original);
  EXPECT_EQ(test::namen_in(t.pfad()), std::set<std::string>{"launcher_profiles.json"});

  // A folder that is a regular file: the temp path is named as well.
  test::schreiben(t / "datei", "x");
  auto r2 = atomar_schreiben(t / "datei/servers.dat", "neu");
  ASSERT_FALSE(r2);
  EXPECT_EQ(maskiert(r2.error().technik), temp_technik(t / "datei/servers.dat", "Not a directory"));
}

TEST(Atomar, FailingRenameRemovesTheTempFile) {
  Testordner t;
  const fs::path ziel = t / "launcher_profiles.json";
  fs::create_directories(ziel / "inhalt");  // rename cannot replace a directory
  auto r = atomar_schreiben(ziel, "neu");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().titel, "Konnte nichts speichern");
  EXPECT_EQ(r.error().technik, anzeige(ziel) + ": Is a directory");
  EXPECT_EQ(temp_reste(t.pfad()), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_directory(ziel / "inhalt"));
}

// A write that stops half-way, in a child whose file size limit is smaller than the data.
TEST(Atomar, WriteFailingHalfWayLeavesOriginalIntact) {
  Testordner t;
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
      if (maskiert(r.error().technik) != temp_technik(ziel, "File too large")) ::_exit(12);
      ::_exit(0);
    }
    ASSERT_GT(kind, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    EXPECT_EQ(test::lesen(ziel), original);
    if (signal_ignoriert) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      // A failed write takes its temp file away.
      EXPECT_EQ(temp_reste(t.pfad()), std::vector<std::string>{});
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
      // Killed: the partial temp file stays until a run clears the folder.
      const auto reste = temp_reste(t.pfad());
      ASSERT_EQ(reste.size(), 1u);
      EXPECT_EQ(fs::file_size(t / reste[0]), 65536u);
      temp_reste_entfernen(t.pfad());
    }
    ASSERT_TRUE(atomar_schreiben(ziel, neu));
    EXPECT_EQ(test::lesen(ziel), neu);
    EXPECT_EQ(temp_reste(t.pfad()), std::vector<std::string>{});
  }
}

// Refused by the system rather than by our checks: an unprivileged child in a root-owned folder.
TEST(Atomar, UnprivilegedWriterIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  Testordner t;
  const fs::path ziel = t / "launcher_profiles.json";
  test::schreiben(ziel, "alt");
  fs::permissions(t.pfad(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const pid_t kind = ::fork();
  if (kind == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    auto r = atomar_schreiben(ziel, "neu");
    if (r) ::_exit(11);
    ::_exit(maskiert(r.error().technik) == temp_technik(ziel, "Permission denied") ? 0 : 12);
  }
  ASSERT_GT(kind, 0);
  EXPECT_EQ(test::abwarten(kind), 0);
  EXPECT_EQ(test::lesen(ziel), "alt");
}

// The document writer `w` writes as its number `k`: whole JSON, sizes differing from write to
// write, so a torn or mixed read cannot pass for another one.
std::string dokument(int w, int k) {
  nlohmann::ordered_json j;
  j["schreiber"] = w;
  j["nr"] = k;
  j["fuell"] = std::string(4096 + static_cast<std::size_t>((k * 7919 + w * 104729) % 60000),
                           static_cast<char>('a' + (k + w) % 26));
  return j.dump(2) + "\n";
}

// Two processes replacing one file 300 times each while a third reads it: every write succeeds,
// every read is one writer's whole document.
TEST(Atomar, TwoProcessesHammeringOneFileNeverTearIt) {
  constexpr int SCHREIBE = 300;
  Testordner t;
  const fs::path ziel = t / "launcher_profiles.json";
  test::schreiben(ziel, dokument(9, 0));
  std::vector<pid_t> kinder;
  for (int w = 0; w < 2; ++w) {
    const pid_t kind = ::fork();
    if (kind == 0) {
      int fehlschlaege = 0;
      for (int k = 1; k <= SCHREIBE; ++k)
        fehlschlaege += atomar_schreiben(ziel, dokument(w, k)) ? 0 : 1;
      ::_exit(fehlschlaege > 100 ? 100 : fehlschlaege);
    }
    ASSERT_GT(kind, 0);
    kinder.push_back(kind);
  }
  int gelesen = 0, kaputt = 0;
  std::string erstes_kaputtes;
  // Reads until both writers have ended (a zombie's pid stays ours until waited for).
  while (true) {
    siginfo_t info{};
    bool fertig = true;
    for (pid_t k : kinder) {
      info.si_pid = 0;
      if (::waitid(P_PID, static_cast<id_t>(k), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == 0)
        fertig = false;
    }
    const std::string daten = test::lesen(ziel);
    ++gelesen;
    bool ganz = false;
    try {
      const auto j = nlohmann::json::parse(daten);
      ganz = daten == dokument(j.at("schreiber").get<int>(), j.at("nr").get<int>());
    } catch (const std::exception&) {
    }
    if (!ganz && kaputt++ == 0) erstes_kaputtes = daten.substr(0, 80);
    if (fertig) break;
  }
  for (pid_t k : kinder) EXPECT_EQ(test::abwarten(k), 0) << "failed writes of one writer";
  EXPECT_EQ(kaputt, 0) << "of " << gelesen << " reads; first: " << erstes_kaputtes;
  EXPECT_GT(gelesen, 1);
  const auto j = nlohmann::json::parse(test::lesen(ziel));
  EXPECT_EQ(j["nr"], SCHREIBE);  // the last write of one of them is what stays
  EXPECT_EQ(temp_reste(t.pfad()), std::vector<std::string>{});
  std::printf("2 x %d atomic writes, %d reads, %d torn or empty\n", SCHREIBE, gelesen, kaputt);
}

// A profile file that is a symbolic link: the link stays, the file it points to changes.
TEST(Atomar, WritesThroughSymbolicLinks) {
  Testordner t;
  fs::create_directories(t / "mc");
  fs::create_directories(t / "woanders/tief");
  struct Fall {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link path → what it holds
    std::string endziel;                                     // the file that gets the content
    bool endziel_da = true;
  };
  const Fall faelle[] = {
      {"absolute", {{"mc/a.json", (t / "woanders/a-echt.json").native()}}, "woanders/a-echt.json"},
      {"relative", {{"mc/b.json", "../woanders/tief/b-echt.json"}}, "woanders/tief/b-echt.json"},
      {"same folder", {{"mc/c.json", "c-echt.json"}}, "mc/c-echt.json"},
      {"chain",
       {{"mc/d.json", "../woanders/d-zwischen.json"}, {"woanders/d-zwischen.json", "tief/d.json"}},
       "woanders/tief/d.json"},
      {"dangling", {{"mc/e.json", "../woanders/e-neu.json"}}, "woanders/e-neu.json", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    for (const auto& [link, inhalt] : f.links) fs::create_symlink(inhalt, t / link);
    if (f.endziel_da) {
      test::schreiben(t / f.endziel, "alt");
      fs::permissions(t / f.endziel, fs::perms(0600));
    }
    const fs::path ziel = t / f.links.front().first;
    ASSERT_TRUE(atomar_schreiben(ziel, "neu"));
    for (const auto& [link, inhalt] : f.links) {
      EXPECT_TRUE(fs::is_symlink(t / link)) << link;
      EXPECT_EQ(fs::read_symlink(t / link), fs::path(inhalt)) << link;
    }
    EXPECT_EQ(test::lesen(t / f.endziel), "neu");
    EXPECT_EQ(test::lesen(ziel), "neu");
    if (f.endziel_da) {
      EXPECT_EQ(fs::status(t / f.endziel).permissions(), fs::perms(0600));
    }
  }
  EXPECT_EQ(temp_reste(t.pfad()), std::vector<std::string>{});
}

// Inside the game folder a link is never written through: the link itself gives way to the file,
// what it pointed to stays as it was (or is not made).
TEST(Atomar, LinkNotFollowedIsReplacedByTheFile) {
  Testordner t;
  fs::create_directories(t / "spiel");
  fs::create_directories(t / "woanders");
  test::schreiben(t / "woanders/echt", "fremd");
  fs::permissions(t / "woanders/echt", fs::perms(0600));
  fs::create_symlink(t / "woanders/echt", t / "spiel/a.txt");
  fs::create_symlink("../woanders/neu", t / "spiel/b.txt");
  for (const char* name : {"a.txt", "b.txt"}) {
    SCOPED_TRACE(name);
    const fs::path ziel = t / "spiel" / name;
    ASSERT_TRUE(atomar_schreiben(ziel, "unser", plattform::Verweis::nicht_folgen));
    EXPECT_FALSE(fs::is_symlink(ziel));
    EXPECT_EQ(test::lesen(ziel), "unser");
    EXPECT_NE(fs::status(ziel).permissions(), fs::perms(0600));
  }
  EXPECT_EQ(test::lesen(t / "woanders/echt"), "fremd");
  EXPECT_EQ(fs::status(t / "woanders/echt").permissions(), fs::perms(0600));
  EXPECT_FALSE(fs::exists(t / "woanders/neu"));
  EXPECT_EQ(temp_reste(t.pfad()), std::vector<std::string>{});
}

#if defined(__linux__)
// A small tmpfs of its own; skipped where mounting is not allowed.
class Tmpfs {
 public:
  explicit Tmpfs(const fs::path& wo, const std::string& optionen) : pfad_(wo) {
    fs::create_directories(wo);
    eingehaengt_ = ::mount("tmpfs", wo.c_str(), "tmpfs", 0, optionen.c_str()) == 0;
  }
  ~Tmpfs() {
    if (eingehaengt_) ::umount2(pfad_.c_str(), MNT_DETACH);
  }
  bool eingehaengt() const { return eingehaengt_; }

 private:
  fs::path pfad_;
  bool eingehaengt_ = false;
};

// The disk runs full while writing, or has no room left for one more file: the original stays
// whole and no temp file is left, at every size of free space up to the one that suffices.
TEST(Atomar, FullDiskLeavesOriginalAndNoTempFile) {
  Testordner t;
  {
    Tmpfs probe(t / "probe", "size=64k");
    if (!probe.eingehaengt()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  }
  const std::string original(6000, 'o');
  const std::string neu(40000, 'n');
  struct Fall {
    const char* name;
    std::string optionen;
  };
  const Fall faelle[] = {
      {"no room for the content", "size=32k"},
      {"no inode for the temp file", "size=1m,nr_inodes=2"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path platte = t / f.name;
    Tmpfs tmpfs(platte, f.optionen);
    ASSERT_TRUE(tmpfs.eingehaengt());
    const fs::path ziel = platte / "launcher_profiles.json";
    test::schreiben(ziel, original);
    auto r = atomar_schreiben(ziel, neu);
    ASSERT_FALSE(r);
    EXPECT_EQ(maskiert(r.error().technik), temp_technik(ziel, "No space left on device"));
    EXPECT_EQ(test::lesen(ziel), original);
    EXPECT_EQ(test::namen_in(platte), std::set<std::string>{"launcher_profiles.json"});
  }

  // Free space shrinking page by page: each write either replaces the file or leaves it alone.
  const fs::path platte = t / "schrumpfend";
  Tmpfs tmpfs(platte, "size=128k");
  ASSERT_TRUE(tmpfs.eingehaengt());
  const fs::path ziel = platte / "launcher_profiles.json";
  int gescheitert = 0, gelungen = 0;
  // Original and filler always fit; the new content fits only while the filler is small.
  for (std::size_t fuell = 0; fuell <= 120 * 1024; fuell += 4096) {
    fs::remove(platte / "fuell");
    test::schreiben(ziel, original);
    test::schreiben(platte / "fuell", std::string(fuell, 'f'));
    auto r = atomar_schreiben(ziel, neu);
    (r ? gelungen : gescheitert)++;
    EXPECT_EQ(test::lesen(ziel), r ? neu : original) << fuell;
    EXPECT_EQ(test::namen_in(platte), (std::set<std::string>{"fuell", "launcher_profiles.json"}))
        << fuell;
  }
  EXPECT_GT(gelungen, 0);
  EXPECT_GT(gescheitert, 0);
}
#endif

TEST(Atomar, LeftoversOfKilledRunsAreClearedOnlyByName) {
  Testordner t;
  for (const char* n : {"launcher_profiles.k3Xa9Q.vilm-tronk.tmp", "servers.vilm-tronk.tmp",
                        "launcher_profiles.json", "notiz.tmp", "vilm-tronk.tmp.json"})
    test::schreiben(t / n, "x");
  fs::create_directory(t / "ordner.vilm-tronk.tmp");
  fs::create_symlink("launcher_profiles.json", t / "link.vilm-tronk.tmp");
  temp_reste_entfernen(t.pfad());
  // The fixed name of older versions counts as well; folders and links are not ours.
  EXPECT_EQ(test::namen_in(t.pfad()),
            (std::set<std::string>{"launcher_profiles.json", "notiz.tmp", "vilm-tronk.tmp.json",
                                   "ordner.vilm-tronk.tmp", "link.vilm-tronk.tmp"}));
  temp_reste_entfernen(t / "fehlt");  // nothing to do, nothing to fail
}

}  // namespace
}  // namespace vilm
