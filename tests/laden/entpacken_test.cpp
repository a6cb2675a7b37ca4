#include "laden/entpacken.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "dateinamen.hpp"
#include "laden/testumgebung.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;
using test::archiv_bauen;

unsigned modus(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::set<std::string> namen(const fs::path& ordner) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(ordner)) s.insert(e.path().filename().string());
  return s;
}

struct FormatFall {
  const char* format;
  const char* name;
};

void PrintTo(const FormatFall& f, std::ostream* os) {
  *os << f.name;
}

class Entpacken : public ::testing::TestWithParam<FormatFall> {};

TEST_P(Entpacken, DateienRechteUndLinks) {
  const auto o = test::neuer_ordner("normal");
  const auto archiv = o / GetParam().name;
  archiv_bauen(GetParam().format, "normal", archiv);
  const auto ziel = o / "neu" / "ziel";  // missing parents are made
  auto r = entpacken(archiv, ziel);
  ASSERT_TRUE(r) << r.error().text;

  EXPECT_EQ(test::lesen(ziel / "jdk/bin/java"), "#!/bin/sh\necho java\n");
  EXPECT_EQ(modus(ziel / "jdk/bin/java"), 0755u);
  EXPECT_EQ(::access((ziel / "jdk/bin/java").c_str(), X_OK), 0);
  // Recorded bits as they are, no umask; set-id bits are dropped.
  EXPECT_EQ(modus(ziel / "jdk/lib/daten.txt"), 0666u);
  EXPECT_EQ(modus(ziel / "jdk/bin/setuid"), 0755u);
  ASSERT_TRUE(fs::is_symlink(ziel / "jdk/bin/java-link"));
  EXPECT_EQ(fs::read_symlink(ziel / "jdk/bin/java-link"), "java");
  struct stat st {};
  ASSERT_EQ(::stat((ziel / "jdk/bin/java").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::getuid());  // the archive says 4242
  EXPECT_TRUE(fs::exists(archiv));
}

TEST_P(Entpacken, UeberschreibtVorhandeneDateien) {
  const auto o = test::neuer_ordner("ueber");
  const auto archiv = o / GetParam().name;
  archiv_bauen(GetParam().format, "normal", archiv);
  fs::create_directories(o / "ziel/jdk/lib");
  test::schreiben(o / "ziel/jdk/lib/daten.txt", "alter, laengerer Inhalt");
  auto r = entpacken(archiv, o / "ziel");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(test::lesen(o / "ziel/jdk/lib/daten.txt"), "daten\n");
}

INSTANTIATE_TEST_SUITE_P(Laden, Entpacken,
                         ::testing::Values(FormatFall{"tar", "jre.tar.gz"},
                                           FormatFall{"tar", "jre.tgz"},
                                           FormatFall{"zip", "jre.zip"}));

TEST(EntpackenGnuTar, PunktVorsatzUndLinks) {
  const auto o = test::neuer_ordner("gnutar");
  fs::create_directories(o / "quelle/bin");
  test::schreiben(o / "quelle/bin/java", "x");
  fs::permissions(o / "quelle/bin/java", fs::perms(0755));
  fs::create_symlink("bin/java", o / "quelle/java");
  // GNU tar stores the second name as a hard-link entry.
  fs::create_hard_link(o / "quelle/bin/java", o / "quelle/bin/java-hart");
  test::ausfuehren("tar czf '" + (o / "a.tgz").string() + "' -C '" + (o / "quelle").string() +
                   "' .");
  auto r = entpacken(o / "a.tgz", o / "ziel");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(modus(o / "ziel/bin/java"), 0755u);
  EXPECT_EQ(fs::read_symlink(o / "ziel/java"), "bin/java");
  EXPECT_EQ(test::lesen(o / "ziel/bin/java-hart"), "x");
  EXPECT_TRUE(fs::equivalent(o / "ziel/bin/java-hart", o / "ziel/bin/java"));
}

struct AusbruchFall {
  const char* format;
  const char* art;
  // The whole error after the format's prefix when our own check stops the entry ("<D>" stands
  // for the outside folder); null when the reader refuses it in its own words.
  const char* meldung;
  std::set<std::string> im_ziel;  // what may stand in the target afterwards
};

void PrintTo(const AusbruchFall& f, std::ostream* os) {
  *os << f.format << " " << f.art;
}

class Ausbruch : public ::testing::TestWithParam<AusbruchFall> {};

// Layout: <fall>/archiv/<archive>, <fall>/ziel, <fall>/draussen holding only geheim.txt, which
// must keep its content and its single name.
TEST_P(Ausbruch, NichtsLandetAusserhalb) {
  const AusbruchFall& fall = GetParam();
  const std::string format = fall.format;
  const auto o = test::neuer_ordner(std::string("ausbruch-") + fall.format + "-" + fall.art);
  fs::create_directories(o / "archiv");
  fs::create_directories(o / "draussen");
  const auto geheim = o / "draussen" / "geheim.txt";
  test::schreiben(geheim, "geheim");
  const auto archiv = o / "archiv" / (format == "zip" ? "a.zip" : "a.tar.gz");
  archiv_bauen(format, fall.art, archiv, o / "draussen");

  auto r = entpacken(archiv, o / "ziel");
  EXPECT_FALSE(r);  // and the checks below still say what got out
  if (!r && fall.meldung) {
    std::string erwartet = fall.meldung;
    if (const auto stelle = erwartet.find("<D>"); stelle != std::string::npos) {
      erwartet.replace(stelle, 3, (o / "draussen").string());
    }
    EXPECT_EQ(r.error().text, format + ": " + erwartet);
  } else if (!r) {
    EXPECT_TRUE(r.error().text.starts_with(format + ": ")) << r.error().text;
  }
  EXPECT_EQ(namen(o), (std::set<std::string>{"archiv", "draussen", "ziel"}));
  EXPECT_EQ(namen(o / "draussen"), std::set<std::string>{"geheim.txt"});
  EXPECT_EQ(test::lesen(geheim), "geheim");
  EXPECT_EQ(fs::hard_link_count(geheim), 1u);
  EXPECT_EQ(namen(o / "ziel"), fall.im_ziel);
  EXPECT_EQ(namen(o / "archiv").size(), 1u);
}

// zip has no hard links; those rows exist for tar only.
INSTANTIATE_TEST_SUITE_P(
    Laden, Ausbruch,
    ::testing::Values(
        AusbruchFall{"tar", "punktpunkt", "../evil: Pfad führt aus dem Ziel", {"ok.txt"}},
        AusbruchFall{"zip", "punktpunkt", "../evil: Pfad führt aus dem Ziel", {"ok.txt"}},
        AusbruchFall{
            "tar", "tiefer-punktpunkt", "a/../../evil: Pfad führt aus dem Ziel", {"ok.txt"}},
        AusbruchFall{
            "zip", "tiefer-punktpunkt", "a/../../evil: Pfad führt aus dem Ziel", {"ok.txt"}},
        AusbruchFall{"tar", "absolut", "<D>/abs-evil: Pfad führt aus dem Ziel", {"ok.txt"}},
        AusbruchFall{"zip", "absolut", "<D>/abs-evil: Pfad führt aus dem Ziel", {"ok.txt"}},
        AusbruchFall{"tar", "link-raus-absolut", nullptr, {"aus"}},
        AusbruchFall{"zip", "link-raus-absolut", nullptr, {"aus"}},
        AusbruchFall{"tar", "link-raus-relativ", nullptr, {"aus"}},
        AusbruchFall{"zip", "link-raus-relativ", nullptr, {"aus"}},
        AusbruchFall{"tar", "hartlink-raus-absolut", "<D>/geheim.txt: Link führt aus dem Ziel", {}},
        AusbruchFall{
            "tar", "hartlink-raus-relativ", "../draussen/geheim.txt: Link führt aus dem Ziel", {}},
        AusbruchFall{
            "tar", "hartlink-durch-link", "hart: Link zeigt auf keine Datei im Ziel", {"aus"}},
        AusbruchFall{
            "tar", "hartlink-auf-link", "hart: Link zeigt auf keine Datei im Ziel", {"aus"}}));

// An entry whose name a link from the archive already has replaces the link and writes nothing
// through it.
TEST(EntpackenLinks, DateiErsetztEinenLinkGleichenNamens) {
  const auto o = test::neuer_ordner("link-dann-datei");
  fs::create_directories(o / "draussen");
  test::schreiben(o / "draussen/geheim.txt", "geheim");
  archiv_bauen("tar", "link-dann-datei", o / "a.tar.gz", o / "draussen");
  auto r = entpacken(o / "a.tar.gz", o / "ziel");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_FALSE(fs::is_symlink(o / "ziel/geheim"));
  EXPECT_EQ(test::lesen(o / "ziel/geheim"), "boese");
  EXPECT_EQ(test::lesen(o / "draussen/geheim.txt"), "geheim");
}

TEST(EntpackenHarteLinks, InnenAlsLinkAufDieselbeDatei) {
  const auto o = test::neuer_ordner("hartlinks");
  archiv_bauen("tar", "hartlinks", o / "a.tar.gz");
  auto r = entpacken(o / "a.tar.gz", o / "ziel");
  ASSERT_TRUE(r) << r.error().text;
  const auto java = o / "ziel/jdk/bin/java";
  for (const auto& name : {"jdk/bin/java-hart", "jdk/lib/java"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(test::lesen(o / "ziel" / name), "#!/bin/sh\necho java\n");
    EXPECT_TRUE(fs::equivalent(o / "ziel" / name, java));
  }
  EXPECT_EQ(fs::hard_link_count(java), 3u);
  EXPECT_EQ(modus(java), 0755u);
}

// Every entry is written or the unpack fails; nothing is passed over in silence.
TEST(EntpackenHarteLinks, UnschreibbareEintraegeScheitern) {
  struct Fall {
    const char* art;
    const char* meldung;
  };
  for (const Fall& f :
       {Fall{"hartlink-ins-leere", "tar: hart: Link zeigt auf keine Datei im Ziel"},
        Fall{"hartlink-auf-ordner", "tar: hart: Link zeigt auf keine Datei im Ziel"},
        Fall{"fifo", "tar: rohr: weder Ordner noch Datei noch Link"}}) {
    SCOPED_TRACE(f.art);
    const auto o = test::neuer_ordner(std::string("unschreibbar-") + f.art);
    archiv_bauen("tar", f.art, o / "a.tar.gz");
    auto r = entpacken(o / "a.tar.gz", o / "ziel");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, f.meldung);
    EXPECT_FALSE(fs::exists(o / "ziel/hart"));
    EXPECT_FALSE(fs::exists(o / "ziel/rohr"));
  }
}

TEST(EntpackenFehler, AbgeschnittenesTarGz) {
  const auto o = test::neuer_ordner("kurz");
  archiv_bauen("tar", "gross", o / "voll.tar.gz");
  const std::string daten = test::lesen(o / "voll.tar.gz");
  test::schreiben(o / "kurz.tar.gz", daten.substr(0, daten.size() * 6 / 10));
  auto r = entpacken(o / "kurz.tar.gz", o / "ziel");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("tar: ")) << r.error().text;
  // What came before the damage stays.
  EXPECT_EQ(fs::file_size(o / "ziel/teil0.bin"), 300000u);
}

TEST(EntpackenFehler, GzipMitZipNamen) {
  const auto o = test::neuer_ordner("falschzip");
  archiv_bauen("tar", "normal", o / "echt.tar.gz");
  fs::copy_file(o / "echt.tar.gz", o / "falsch.zip");
  auto r = entpacken(o / "falsch.zip", o / "ziel");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("zip: ")) << r.error().text;
  EXPECT_GT(r.error().text.size(), 5u);
}

TEST(EntpackenFehler, UngepacktesTarMitGzNamen) {
  const auto o = test::neuer_ordner("nurtar");
  fs::create_directories(o / "quelle");
  test::schreiben(o / "quelle/a", "a");
  test::ausfuehren("tar cf '" + (o / "a.tar.gz").string() + "' -C '" + (o / "quelle").string() +
                   "' a");
  auto r = entpacken(o / "a.tar.gz", o / "ziel");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("tar: ")) << r.error().text;
  EXPECT_FALSE(fs::exists(o / "ziel/a"));
}

TEST(EntpackenFehler, UnbekannteEndungen) {
  const auto o = test::neuer_ordner("endung");
  archiv_bauen("tar", "normal", o / "echt.tar.gz");
  std::vector<std::string> namen = {"jre.tar", "JRE.TAR.GZ",      "jre.ZIP",
                                    "jre.TGZ", "jre.tar.gz.teil", "jre"};
  const std::string kein_text = "\xFF\xFE.tar.gz";
  const bool mit_kein_text = test::nimmt_namen(o, kein_text);
  if (mit_kein_text) namen.push_back(kein_text);
  for (const std::string& name : namen) {
    fs::copy_file(o / "echt.tar.gz", o / name);
    auto r = entpacken(o / name, o / "ziel");
    ASSERT_FALSE(r) << name;
    const std::string gezeigt = name.starts_with("\xFF") ? "" : name;
    EXPECT_EQ(r.error().text, "unbekanntes Archivformat: " + gezeigt);
  }
  EXPECT_TRUE(fs::is_empty(o / "ziel"));
  if (!mit_kein_text) GTEST_SKIP() << "ran without its non-UTF-8 name: " << test::KEIN_UTF8_NAME;
}

TEST(EntpackenFehler, FehlendesArchiv) {
  const auto o = test::neuer_ordner("fehlt");
  auto r = entpacken(o / "gibtsnicht.tar.gz", o / "ziel");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "No such file or directory");
  EXPECT_TRUE(fs::is_directory(o / "ziel"));
}

// A file system that fills up. Everywhere: a file size limit (no rights needed; SIGXFSZ
// ignored, so the write fails with EFBIG instead of ending the test). Where mounting is
// allowed: a 1 MiB tmpfs.
class Platte {
 public:
  enum class Art { Groessengrenze, Tmpfs };

  Platte(Art art, const fs::path& ordner) : art_(art), ordner_(ordner) {
    fs::create_directories(ordner_);
    if (art_ == Art::Tmpfs) {
#if defined(__linux__)
      if (::mount("tmpfs", ordner_.c_str(), "tmpfs", 0, "size=1m") != 0) {
        grund_ = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
        return;
      }
      gemountet_ = true;
#else
      grund_ = "a tmpfs is mounted on Linux only";
      return;
#endif
    } else {
      ::getrlimit(RLIMIT_FSIZE, &alt_);
      struct rlimit neu = alt_;
      neu.rlim_cur = 1024 * 1024;
      alt_xfsz_ = ::signal(SIGXFSZ, SIG_IGN);
      ::setrlimit(RLIMIT_FSIZE, &neu);
    }
    bereit_ = true;
  }
  ~Platte() {
#if defined(__linux__)
    if (gemountet_) ::umount2(ordner_.c_str(), MNT_DETACH);
#endif
    if (art_ == Art::Groessengrenze && bereit_) {
      ::setrlimit(RLIMIT_FSIZE, &alt_);
      ::signal(SIGXFSZ, alt_xfsz_);
    }
  }
  bool bereit() const { return bereit_; }
  const std::string& grund() const { return grund_; }

 private:
  Art art_;
  fs::path ordner_;
  bool bereit_ = false;
  bool gemountet_ = false;
  std::string grund_;
  struct rlimit alt_ {};
  void (*alt_xfsz_)(int) = SIG_DFL;
};

struct VollFall {
  const char* format;
  const char* name;
  Platte::Art art;
  const char* meldung;
};

void PrintTo(const VollFall& f, std::ostream* os) {
  *os << f.name << (f.art == Platte::Art::Tmpfs ? " tmpfs" : " RLIMIT_FSIZE");
}

class VollePlatte : public ::testing::TestWithParam<VollFall> {};

// A 3 MiB entry on 1 MiB: the unpack fails as a file error naming that entry, and goes no
// further; what came before is whole.
TEST_P(VollePlatte, EinEintragDerNichtGanzPasstScheitert) {
  const VollFall& f = GetParam();
  const auto o = test::neuer_ordner(std::string("voll-") + f.format + "-" +
                                    (f.art == Platte::Art::Tmpfs ? "tmpfs" : "grenze"));
  const auto archiv = o / f.name;
  archiv_bauen(f.format, "drei-mb", archiv);
  const auto ziel = o / "platte" / "ziel";
  Resultat<void, EntpackFehler> r{};
  {
    Platte platte(f.art, o / "platte");
    if (!platte.bereit()) GTEST_SKIP() << platte.grund();
    r = entpacken(archiv, ziel);
    ASSERT_FALSE(r) << "unpacked onto a full disk";
    EXPECT_EQ(r.error().art, EntpackFehler::Art::Datei) << r.error().text;
    EXPECT_EQ(r.error().text, (ziel / "gross.bin").string() + ": " + f.meldung);
    EXPECT_EQ(test::lesen(ziel / "ok.txt"), "ok");
    EXPECT_FALSE(fs::exists(ziel / "danach.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Laden, VollePlatte,
    ::testing::Values(VollFall{"tar", "a.tar.gz", Platte::Art::Groessengrenze, "File too large"},
                      VollFall{"zip", "a.zip", Platte::Art::Groessengrenze, "File too large"},
                      VollFall{"tar", "a.tar.gz", Platte::Art::Tmpfs, "No space left on device"},
                      VollFall{"zip", "a.zip", Platte::Art::Tmpfs, "No space left on device"}));

// Of the readers' warnings only those about what is never written (owner names, ACLs,
// attributes) pass; one about a name fails, for the file could land under another one.
TEST(EntpackenWarnungen, NurHarmlosePassieren) {
  struct Fall {
    const char* format;
    const char* art;
    bool gelingt;
  };
  for (const Fall& f : {Fall{"tar", "besitzer-umlaut", true}, Fall{"tar", "name-umlaut", false},
                        Fall{"zip", "name-umlaut", false}}) {
    SCOPED_TRACE(std::string(f.format) + " " + f.art);
    const auto o = test::neuer_ordner(std::string("warnung-") + f.format + "-" + f.art);
    const auto archiv = o / (std::string("a.") + (std::string(f.format) == "zip" ? "zip" : "tgz"));
    archiv_bauen(f.format, f.art, archiv);
    auto r = entpacken(archiv, o / "ziel");
    if (f.gelingt) {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(test::lesen(o / "ziel/ok.txt"), "ok");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().art, EntpackFehler::Art::Archiv);
      EXPECT_TRUE(r.error().text.starts_with(std::string(f.format) + ": ")) << r.error().text;
      EXPECT_NE(r.error().text.find("convert"), std::string::npos) << r.error().text;
    }
  }
}

// Feeds `archiv` to the unpack through a pipe: the first half of its bytes; once `begonnen`
// holds for what is on disk, `dazwischen`; then the rest.
Resultat<void, EntpackFehler> stueckweise(const fs::path& archiv, const fs::path& ziel,
                                          plattform::Abbruch* abbruch,
                                          const std::function<bool()>& begonnen,
                                          const std::function<void()>& dazwischen) {
  const std::string daten = test::lesen(archiv);
  const fs::path rohr = archiv.parent_path() / "rohr.tar.gz";
  EXPECT_EQ(::mkfifo(rohr.c_str(), 0600), 0);
  ::signal(SIGPIPE, SIG_IGN);  // the unpack closes its end early
  auto arbeit = std::async(std::launch::async, [&] { return entpacken(rohr, ziel, abbruch); });
  const int fd = ::open(rohr.c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  const auto schicken = [&](std::size_t von, std::size_t bis) {
    while (von < bis) {
      const ssize_t n = ::write(fd, daten.data() + von, bis - von);
      if (n <= 0) return;
      von += static_cast<std::size_t>(n);
    }
  };
  schicken(0, daten.size() / 2);
  while (!begonnen()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  dazwischen();
  schicken(daten.size() / 2, daten.size());
  ::close(fd);
  return arbeit.get();
}

// The abort in the middle. What the unpack writes after it is at most the piece it was writing.
Resultat<void, EntpackFehler> mitten_abbrechen(const fs::path& archiv, const fs::path& ziel,
                                               const std::function<bool()>& begonnen) {
  plattform::Abbruch abbruch;
  return stueckweise(archiv, ziel, &abbruch, begonnen, [&] { abbruch.ausloesen(); });
}

TEST(EntpackenAbbruch, StehtInnerhalbEinesGrossenEintrags) {
  const auto o = test::neuer_ordner("abbruch-gross");
  archiv_bauen("tar", "null-10mb", o / "a.tar.gz");
  const auto datei = o / "ziel/null.bin";
  auto r = mitten_abbrechen(o / "a.tar.gz", o / "ziel", [&] {
    std::error_code ec;
    return fs::file_size(datei, ec) > 0 && !ec;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().art, EntpackFehler::Art::Abgebrochen);
  EXPECT_LT(fs::file_size(datei), 10u * 1024 * 1024);
}

TEST(EntpackenAbbruch, StehtZwischenEintraegen) {
  const auto o = test::neuer_ordner("abbruch-viele");
  archiv_bauen("tar", "viele-ordner", o / "a.tar.gz");
  auto r =
      mitten_abbrechen(o / "a.tar.gz", o / "ziel", [&] { return fs::exists(o / "ziel/o00010"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().art, EntpackFehler::Art::Abgebrochen);
  EXPECT_LT(namen(o / "ziel").size(), 5000u);
}

// The run's folder removed under a running unpack (the closing side did not wait): nothing
// below it is made again, for every write goes below the descriptor of a folder that is gone.
TEST(EntpackenAbbruch, EinEntfernterOrdnerEntstehtNichtNeu) {
  const auto o = test::neuer_ordner("ordner-weg");
  archiv_bauen("tar", "viele-ordner", o / "a.tar.gz");
  const auto lauf = o / "lauf";
  auto r = stueckweise(
      o / "a.tar.gz", lauf / "jre", nullptr, [&] { return fs::exists(lauf / "jre/o00010"); },
      [&] {
        // The unpack may still add what it holds; remove until it is gone.
        std::error_code ec;
        do fs::remove_all(lauf, ec);
        while (ec || fs::exists(lauf));
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().art, EntpackFehler::Art::Datei) << r.error().text;
  EXPECT_FALSE(fs::exists(lauf));
}

// Once the run is aborted no unpack begins: not even the target is made.
TEST(EntpackenAbbruch, NachDemAbbruchEntstehtNichts) {
  const auto o = test::neuer_ordner("abbruch-vorher");
  archiv_bauen("tar", "normal", o / "a.tar.gz");
  plattform::Abbruch abbruch;
  abbruch.ausloesen();
  auto r = entpacken(o / "a.tar.gz", o / "lauf" / "jre", &abbruch);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().art, EntpackFehler::Art::Abgebrochen);
  EXPECT_FALSE(fs::exists(o / "lauf"));
}

TEST(EntpackenFehler, ZielUnterEinerDatei) {
  const auto o = test::neuer_ordner("zieldatei");
  archiv_bauen("tar", "normal", o / "a.tar.gz");
  test::schreiben(o / "datei", "x");
  auto r = entpacken(o / "a.tar.gz", o / "datei" / "ziel");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Not a directory");
}

}  // namespace
}  // namespace vilm
