#include "laden/java.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "laden/testumgebung.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;
using test::umgebung;

constexpr const char* JRE_NAME = "OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz";

#if defined(__aarch64__)
constexpr const char* ARCH = "aarch64";
#else
constexpr const char* ARCH = "x64";
#endif
#if defined(__APPLE__)
constexpr const char* OS = "mac";
#else
constexpr const char* OS = "linux";
#endif

void ersetzen(std::string& s, const std::string& alt, const std::string& neu) {
  for (auto p = s.find(alt); p != std::string::npos; p = s.find(alt, p + neu.size())) {
    s.replace(p, alt.size(), neu);
  }
}

class Java : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vorrat = new fs::path(test::neuer_ordner("jre-vorrat"));
    test::archiv_bauen("tar", "jre", *vorrat / "jre.tar.gz");
    test::archiv_bauen("tar", "gross", *vorrat / "ohne-java.tar.gz");
  }
  static void TearDownTestSuite() {
    delete vorrat;
    vorrat = nullptr;
  }

  void SetUp() override {
    umgebung().zuruecksetzen();
    k = test::test_konfiguration();
    auto c = client_bauen(k);
    ASSERT_TRUE(c);
    client = std::move(*c);
    fall = test::neuer_ordner("java");
    temp = fall / "temp";
    fs::create_directories(temp);
  }

  // Serves the fixture with the archive `archiv` behind every /archiv/ name it may name.
  void antwort(const std::string& fixture, const fs::path& archiv) {
    std::string text =
        test::lesen(fs::path(VILM_LADEN_TESTDATEN) / "adoptium" / (fixture + ".json"));
    auto sha = datei_pruefsumme(archiv, Algorithmus::Sha256);
    ASSERT_TRUE(sha);
    std::string gross = *sha;
    std::transform(gross.begin(), gross.end(), gross.begin(), ::toupper);
    ersetzen(text, "{BASIS}", umgebung().https_basis);
    ersetzen(text, "{SHA_GROSS}", gross);
    ersetzen(text, "{SHA}", *sha);
    std::lock_guard l(umgebung().mutex);
    umgebung().adoptium_antwort = text;
    for (const char* n : {JRE_NAME, "erstes.tar.gz", "zweites.tar.gz"}) {
      umgebung().archive[n] = archiv;
    }
  }

  Resultat<fs::path> besorgen() {
    return java_besorgen(schritte([&](const Fortschritt& f) { meldungen.push_back(f); }));
  }

  Schritte schritte(Melden melden, plattform::Abbruch* abbruch = nullptr) {
    return {k, *client, temp, {}, {}, std::move(melden), abbruch};
  }

  std::vector<std::string> archiv_anfragen() {
    std::vector<std::string> a;
    for (const auto& z : umgebung().anfragen_holen()) {
      if (z.starts_with("/archiv/")) a.push_back(z);
    }
    return a;
  }

  static fs::path* vorrat;
  Konfiguration k;
  HttpClientPtr client;
  fs::path fall, temp;
  std::vector<Fortschritt> meldungen;
};
fs::path* Java::vorrat = nullptr;

// The program closes as the unpack begins: it stops, nothing of the runtime is made, and the
// run ends as closed, not as a broken Java.
TEST_F(Java, AbbruchBeimAuspacken) {
  antwort("jdk_dann_jre", *vorrat / "jre.tar.gz");
  plattform::Abbruch abbruch;
  auto java = java_besorgen(schritte(
      [&](const Fortschritt& f) {
        if (f.text == "Packe Java aus …") abbruch.ausloesen();
      },
      &abbruch));
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error(), fehler::schiefgegangen("Programm wird beendet"));
  EXPECT_FALSE(fs::exists(temp / "jre"));
}

// An entry that does not fit on the disk is a failure to save, naming the entry.
TEST_F(Java, VollePlatteBeimAuspacken) {
  antwort("jdk_dann_jre", *vorrat / "jre.tar.gz");
  // Once the archive is in, a file size limit of 1 MiB: lib/modules (2.6 MB) does not fit.
  struct rlimit alt {};
  ::getrlimit(RLIMIT_FSIZE, &alt);
  const auto alt_xfsz = ::signal(SIGXFSZ, SIG_IGN);
  auto java = java_besorgen(schritte([&](const Fortschritt& f) {
    if (f.text != "Packe Java aus …") return;
    struct rlimit eng = alt;
    eng.rlim_cur = 1024 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &eng);
  }));
  ::setrlimit(RLIMIT_FSIZE, &alt);
  ::signal(SIGXFSZ, alt_xfsz);
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error(), fehler::nichts_gespeichert(
                              (temp / "jre" / "jdk-21.0.5+11-jre" / "lib" / "modules").string() +
                              ": File too large"));
}

TEST_F(Java, GanzerLauf) {
  antwort("jdk_dann_jre", *vorrat / "jre.tar.gz");
  auto java = besorgen();
  ASSERT_TRUE(java) << java.error().technik;

  EXPECT_EQ(*java, temp / "jre" / "jdk-21.0.5+11-jre" / "bin" / "java");
  EXPECT_EQ(::access(java->c_str(), X_OK), 0);
  EXPECT_EQ(test::lesen(*java), "#!/bin/sh\necho 21\n");
  EXPECT_FALSE(fs::exists(temp / JRE_NAME));  // the archive is gone
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(temp), {}),
            std::vector<fs::path>{temp / "jre"});

  // The query as sent, and the JRE picked over the JDK before it.
  const auto anfragen = umgebung().anfragen_holen();
  ASSERT_FALSE(anfragen.empty());
  EXPECT_EQ(anfragen.front(), std::string("/api/v3/assets/latest/21/hotspot?architecture=") + ARCH +
                                  "&image_type=jre&os=" + OS + "&vendor=eclipse");
  EXPECT_EQ(archiv_anfragen(), std::vector<std::string>{std::string("/archiv/") + JRE_NAME});

  // Reports: ask, load (whole percent steps, whole MiB in the text), unpack, done.
  ASSERT_GE(meldungen.size(), 5u);
  for (const auto& m : meldungen) EXPECT_EQ(m.schritt, Schritt::Java);
  EXPECT_EQ(meldungen.front(), (Fortschritt{Schritt::Java, SchrittZustand::Laeuft,
                                            "Frage nach Java …", std::nullopt}));
  EXPECT_EQ(meldungen.back(),
            (Fortschritt{Schritt::Java, SchrittZustand::Fertig,
                         "Java ist bereit (nur für die Einrichtung).", std::nullopt}));
  EXPECT_EQ(meldungen[meldungen.size() - 2],
            (Fortschritt{Schritt::Java, SchrittZustand::Laeuft, "Packe Java aus …", std::nullopt}));
  const std::vector<Fortschritt> laden(meldungen.begin() + 1, meldungen.end() - 2);
  ASSERT_LE(laden.size(), 101u);
  EXPECT_EQ(laden.front().text, "Lade Java … 0 MB");
  EXPECT_EQ(laden.back().text, "Lade Java … 2 MB");  // about 2.6 MB
  EXPECT_EQ(laden.back().anteil, 1.0);
  int prozent_vorher = -1;
  for (const auto& m : laden) {
    EXPECT_EQ(m.zustand, SchrittZustand::Laeuft);
    ASSERT_TRUE(m.anteil);
    const int prozent = static_cast<int>(*m.anteil * 100 + 1e-9);
    EXPECT_GT(prozent, prozent_vorher);
    prozent_vorher = prozent;
  }
}

struct Auswahl {
  const char* fixture;
  const char* erwartete_anfrage;
};

void PrintTo(const Auswahl& f, std::ostream* os) {
  *os << f.fixture;
}

class JavaAuswahl : public Java, public ::testing::WithParamInterface<Auswahl> {};

TEST_P(JavaAuswahl, NimmtDasRichtigeArchiv) {
  antwort(GetParam().fixture, *vorrat / "jre.tar.gz");
  auto java = besorgen();
  ASSERT_TRUE(java) << java.error().technik;
  EXPECT_EQ(archiv_anfragen(), std::vector<std::string>{GetParam().erwartete_anfrage});
  // Nothing beside the temporary folder.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(fall), {}), std::vector<fs::path>{temp});
}

INSTANTIATE_TEST_SUITE_P(
    Laden, JavaAuswahl,
    ::testing::Values(
        Auswahl{"jdk_dann_jre", "/archiv/OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz"},
        Auswahl{"zwei_jre", "/archiv/erstes.tar.gz"},
        Auswahl{"pruefsumme_gross", "/archiv/OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz"},
        Auswahl{"name_mit_schraegstrichen",
                "/archiv/OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz"}));

struct Abgelehnt {
  const char* fixture;
  const char* technik;  // exact, or the start when it ends with "…"
};

void PrintTo(const Abgelehnt& f, std::ostream* os) {
  *os << f.fixture;
}

class JavaAbgelehnt : public Java, public ::testing::WithParamInterface<Abgelehnt> {};

TEST_P(JavaAbgelehnt, VorDemDownload) {
  antwort(GetParam().fixture, *vorrat / "jre.tar.gz");
  auto java = besorgen();
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().titel, "Java ließ sich nicht vorbereiten");
  EXPECT_EQ(java.error().text,
            "Java brauchen wir nur kurz zum Einrichten. Bitte nochmal versuchen.");
  std::string erwartet = GetParam().technik;
  if (erwartet.ends_with("…")) {
    erwartet.resize(erwartet.size() - std::string("…").size());
    EXPECT_TRUE(java.error().technik.starts_with(erwartet)) << java.error().technik;
  } else {
    EXPECT_EQ(java.error().technik, erwartet);
  }
  EXPECT_TRUE(archiv_anfragen().empty());
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_EQ(meldungen.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Laden, JavaAbgelehnt,
    ::testing::Values(
        Abgelehnt{"leer", "Adoptium bietet für dieses System kein JRE an"},
        Abgelehnt{"nur_jdk_und_JRE_gross", "Adoptium bietet für dieses System kein JRE an"},
        Abgelehnt{"ohne_size", "Adoptium-Antwort unlesbar: …"},
        Abgelehnt{"pruefsumme_63",
                  "Adoptium liefert keine brauchbare SHA-256: "
                  "\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\""},
        Abgelehnt{"pruefsumme_65",
                  "Adoptium liefert keine brauchbare SHA-256: "
                  "\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0\""},
        Abgelehnt{"pruefsumme_nicht_hex",
                  "Adoptium liefert keine brauchbare SHA-256: "
                  "\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg\""},
        Abgelehnt{"link_http",
                  "Adoptium-Link ist kein https: http://127.0.0.1:9/archiv/"
                  "OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz"},
        Abgelehnt{"link_https_gross",
                  "Adoptium-Link ist kein https: HTTPS://127.0.0.1:9/archiv/"
                  "OpenJDK21U-jre_x64_linux_hotspot_21.0.5_11.tar.gz"}));

TEST_F(Java, UnlesbareAntworten) {
  for (const std::string text : {"", "{\"a\": 1}", "[{\"binary\": 5}]", "[1]", "kein json",
                                 "[{\"binary\":{\"image_type\":\"jre\",\"package\":{\"name\":1,"
                                 "\"link\":\"https://x\",\"checksum\":\"\",\"size\":1}}}]",
                                 "[{\"binary\":{\"image_type\":\"jre\",\"package\":{\"name\":\"a\","
                                 "\"link\":\"https://x\",\"checksum\":\"\",\"size\":-1}}}]"}) {
    {
      std::lock_guard l(umgebung().mutex);
      umgebung().adoptium_antwort = text;
    }
    auto java = besorgen();
    ASSERT_FALSE(java);
    EXPECT_TRUE(java.error().technik.starts_with("Adoptium-Antwort unlesbar: ")) << text;
    EXPECT_GT(java.error().technik.size(), std::string("Adoptium-Antwort unlesbar: ").size());
  }
  // A long answer is quoted with at most 200 bytes of the reader's message.
  {
    std::lock_guard l(umgebung().mutex);
    umgebung().adoptium_antwort = "[\"" + std::string(100000, 'a');
  }
  auto lang = besorgen();
  ASSERT_FALSE(lang);
  const std::string vorsatz = "Adoptium-Antwort unlesbar: ";
  EXPECT_TRUE(lang.error().technik.starts_with(vorsatz + "[json.exception.parse_error"))
      << lang.error().technik;
  EXPECT_TRUE(lang.error().technik.ends_with(std::string(20, 'a') + " …")) << lang.error().technik;
  EXPECT_EQ(lang.error().technik.size(), vorsatz.size() + 200 + std::string(" …").size());

  // More than 1 MiB is not read to the end: a Netz failure.
  {
    std::lock_guard l(umgebung().mutex);
    umgebung().adoptium_antwort = "[" + std::string(1024 * 1024, ' ') + "]";
  }
  auto gross = besorgen();
  ASSERT_FALSE(gross);
  EXPECT_EQ(gross.error().titel, "Keine Verbindung zum Internet");
  EXPECT_TRUE(gross.error().technik.starts_with(umgebung().https_basis + "/api/v3/assets/"));
  EXPECT_TRUE(gross.error().technik.ends_with("&vendor=eclipse: Antwort größer als 1 MiB"))
      << gross.error().technik;

  // The missing member is named by the reader's message.
  antwort("ohne_size", *vorrat / "jre.tar.gz");
  auto java = besorgen();
  ASSERT_FALSE(java);
  EXPECT_NE(java.error().technik.find("size"), std::string::npos) << java.error().technik;
}

// The JSON reader's own message for a text it cannot parse, and for a member it cannot find.
std::string leser_meldung(const std::string& text) {
  try {
    [[maybe_unused]] const auto j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "parsed";
}
std::string fehlt_meldung(const char* name) {
  try {
    (void)nlohmann::json::object().at(name);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "found";
}

// An asset of the answer's shape; `ersetzen` swaps one of its parts for a broken one.
std::string asset(const std::string& alt = {}, const std::string& neu = {}) {
  std::string a =
      R"({"binary":{"image_type":"jre","package":{"name":"a.tar.gz","link":"https://x/a.tar.gz",)"
      R"("checksum":"00","size":1}}})";
  if (!alt.empty()) ersetzen(a, alt, neu);
  return a;
}

// Each reason an answer is unreadable, named exactly; the first fault in reading order wins.
TEST_F(Java, UnlesbarNenntDenGrund) {
  const struct {
    const char* name;
    std::string antwort;
    std::string grund;
  } faelle[] = {
      {"not JSON", "kein json", leser_meldung("kein json")},
      {"empty", "", leser_meldung("")},
      {"not a list", R"({"a": 1})", "keine Liste"},
      {"entry not an object", "[1]", "Eintrag ist kein Objekt"},
      {"binary missing", "[{}]", fehlt_meldung("binary")},
      {"binary not an object", R"([{"binary": 5}])", "\"binary\" ist kein Objekt"},
      {"package missing", R"([{"binary":{"image_type":"jre"}}])", fehlt_meldung("package")},
      {"package not an object", R"([{"binary":{"image_type":"jre","package":"a.tar.gz"}}])",
       "\"package\" ist kein Objekt"},
      {"size missing", "[" + asset(R"(,"size":1)", "") + "]", fehlt_meldung("size")},
      {"size negative", "[" + asset(R"("size":1)", R"("size":-1)") + "]",
       "\"size\" ist keine vorzeichenlose Zahl"},
      {"size a fraction", "[" + asset(R"("size":1)", R"("size":1.5)") + "]",
       "\"size\" ist keine vorzeichenlose Zahl"},
      {"size text", "[" + asset(R"("size":1)", R"("size":"1")") + "]",
       "\"size\" ist keine vorzeichenlose Zahl"},
      {"image_type missing", "[" + asset(R"("image_type":"jre",)", "") + "]",
       fehlt_meldung("image_type")},
      {"image_type not text", "[" + asset(R"("jre")", "null") + "]",
       "\"image_type\" ist kein Text"},
      {"name not text", "[" + asset(R"("a.tar.gz")", "1") + "]", "\"name\" ist kein Text"},
      {"link missing", "[" + asset(R"("link":"https://x/a.tar.gz",)", "") + "]",
       fehlt_meldung("link")},
      {"checksum not text", "[" + asset(R"("00")", "[]") + "]", "\"checksum\" ist kein Text"},
      // Size is read before the texts, and every asset counts, not only the one picked.
      {"size and name both broken",
       R"([{"binary":{"image_type":"jre","package":{"name":1,"link":"https://x/a.tar.gz",)"
       R"("checksum":"00","size":-1}}}])",
       "\"size\" ist keine vorzeichenlose Zahl"},
      {"second asset broken", "[" + asset() + "," + asset(R"("jre")", "5") + "]",
       "\"image_type\" ist kein Text"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    {
      std::lock_guard l(umgebung().mutex);
      umgebung().adoptium_antwort = f.antwort;
    }
    auto java = besorgen();
    ASSERT_FALSE(java);
    EXPECT_EQ(java.error().titel, "Java ließ sich nicht vorbereiten");
    EXPECT_EQ(java.error().technik, "Adoptium-Antwort unlesbar: " + f.grund);
  }
  EXPECT_TRUE(archiv_anfragen().empty());
}

// The archive may not grow beyond the size Adoptium names for it.
TEST_F(Java, ArchivGroesserAlsAngegebenWirdNichtGespeichert) {
  antwort("zwei_jre", *vorrat / "jre.tar.gz");
  const auto groesse = fs::file_size(*vorrat / "jre.tar.gz");
  {
    std::lock_guard l(umgebung().mutex);
    ersetzen(umgebung().adoptium_antwort, "47611234", std::to_string(groesse - 1));
  }
  auto java = besorgen();
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().titel, "Keine Verbindung zum Internet");
  EXPECT_EQ(java.error().technik,
            umgebung().https_basis + "/archiv/erstes.tar.gz: Server kündigt " +
                std::to_string(groesse) + " Bytes an, erwartet sind höchstens " +
                std::to_string(groesse - 1));
  EXPECT_TRUE(fs::is_empty(temp));
}

// The query names the machine the way Adoptium does, for every machine we build for.
TEST(AdoptiumNamen, JedeZielmaschine) {
  struct Fall {
    plattform::System system;
    std::string_view architektur, os, arch;
  } faelle[] = {
      {plattform::System::Macos, "arm64", "mac", "aarch64"},
      {plattform::System::Macos, "x86_64", "mac", "x64"},
      {plattform::System::Linux, "arm64", "linux", "aarch64"},
      {plattform::System::Linux, "x86_64", "linux", "x64"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(adoptium_os(f.system), f.os);
    EXPECT_EQ(adoptium_architektur(f.architektur), f.arch) << f.architektur;
  }
  EXPECT_EQ(adoptium_architektur("unbekannt"), "");
}

TEST_F(Java, NamePunktPunktBleibtImTempOrdner) {
  antwort("name_punktpunkt", *vorrat / "jre.tar.gz");
  auto java = besorgen();
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().technik, "unbekanntes Archivformat: java-archiv");
  EXPECT_TRUE(fs::is_regular_file(temp / "java-archiv"));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(fall), {}), std::vector<fs::path>{temp});
}

TEST_F(Java, AnfrageScheitert) {
  k.adoptium_api = umgebung().https_basis + "/gibtsnicht";
  auto java = besorgen();
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().titel, "Keine Verbindung zum Internet");
  EXPECT_TRUE(java.error().text.starts_with("Java ließ sich nicht herunterladen."));
  EXPECT_TRUE(java.error().technik.starts_with(k.adoptium_api + "/v3/assets/latest/21/hotspot?"))
      << java.error().technik;
}

TEST_F(Java, ArchivMitFalscherSumme) {
  antwort("zwei_jre", *vorrat / "jre.tar.gz");
  {
    std::lock_guard l(umgebung().mutex);
    umgebung().archive["erstes.tar.gz"] = *vorrat / "ohne-java.tar.gz";
  }
  auto java = besorgen();
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().titel, "Ein Download war beschädigt");
  EXPECT_TRUE(java.error().text.starts_with("Java kam nicht so an, wie er sein soll."));
  EXPECT_TRUE(java.error().technik.starts_with("Prüfsumme falsch: erwartet "));
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(Java, ArchivOhneJava) {
  antwort("jdk_dann_jre", *vorrat / "ohne-java.tar.gz");
  auto java = besorgen();
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error(), fehler::java_nicht_vorbereitet("kein bin/java im JRE"));
  EXPECT_FALSE(fs::exists(temp / JRE_NAME));
}

TEST_F(Java, KaputtesArchiv) {
  const auto muell = fall / "muell.tar.gz";
  test::schreiben(muell, "das ist kein gzip");
  antwort("jdk_dann_jre", muell);
  auto java = besorgen();
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().titel, "Java ließ sich nicht vorbereiten");
  EXPECT_TRUE(java.error().technik.starts_with("tar: ")) << java.error().technik;
  EXPECT_TRUE(fs::exists(temp / JRE_NAME));  // kept for the run's clean-up
}

TEST(JavaFinden, NurEchteDateienInBin) {
  const auto o = test::neuer_ordner("finden");
  fs::create_directories(o / "a/bin");
  fs::create_directories(o / "a/lib");
  fs::create_directories(o / "b/bin/java");  // a folder, not a file
  test::schreiben(o / "a/lib/java", "x");    // not in bin
  test::schreiben(o / "a/bin/javac", "x");
  fs::create_symlink("../lib/java", o / "a/bin/java");  // a link
  EXPECT_EQ(java_finden(o), std::nullopt);

  fs::create_directories(o / "c/d/e/f/bin");
  test::schreiben(o / "c/d/e/f/bin/java", "x");
  EXPECT_EQ(java_finden(o), o / "c/d/e/f/bin/java");
  EXPECT_EQ(java_finden(o / "fehlt"), std::nullopt);
  EXPECT_EQ(java_finden(o / "c/d/e/f/bin/java"), std::nullopt);  // not a folder
}

TEST(ArchivName, LetzterTeilOderErsatz) {
  const std::pair<const char*, const char*> faelle[] = {{"OpenJDK.tar.gz", "OpenJDK.tar.gz"},
                                                        {"a/b/OpenJDK.tgz", "OpenJDK.tgz"},
                                                        {"/abs/x.zip", "x.zip"},
                                                        {"../../x.tar.gz", "x.tar.gz"},
                                                        {"...", "..."},
                                                        {"", "java-archiv"},
                                                        {".", "java-archiv"},
                                                        {"..", "java-archiv"},
                                                        {"a/..", "java-archiv"},
                                                        {"a/", "java-archiv"},
                                                        {"a\\b.zip", "a\\b.zip"}};
  for (const auto& [name, erwartet] : faelle) EXPECT_EQ(archiv_name(name), erwartet) << name;
  EXPECT_EQ(archiv_name(std::string_view("..\0x", 4)), "java-archiv");
}

}  // namespace
}  // namespace vilm
