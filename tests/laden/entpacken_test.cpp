#include "laden/entpacken.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "dateinamen.hpp"
#include "testumgebung.hpp"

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
