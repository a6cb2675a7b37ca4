#include "laden/http.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "grundlage/utf8.hpp"
#include "laden/testumgebung.hpp"

namespace vilm {
namespace {

using test::umgebung;

struct Aufruf {
  std::uint64_t geladen;
  std::optional<std::uint64_t> gesamt;
};

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = client_bauen(test::test_konfiguration());
    ASSERT_TRUE(c);
    client = std::move(*c);
    ordner = test::neuer_ordner("http");
  }

  std::string url(const std::string& pfad) const { return umgebung().https_basis + pfad; }

  Resultat<void, LadeFehler> holen(const std::string& pfad, const std::filesystem::path& ziel,
                                   SollPruefsumme soll) {
    aufrufe.clear();
    return datei_holen(*client, url(pfad), ziel, soll,
                       [&](std::uint64_t g, std::optional<std::uint64_t> t) {
                         aufrufe.push_back({g, t});
                       });
  }

  HttpClientPtr client;
  std::filesystem::path ordner;
  std::vector<Aufruf> aufrufe;
};

SollPruefsumme sha256_von(std::uint64_t n) {
  return {Algorithmus::Sha256, test::hex_digest(test::muster_daten(n), Algorithmus::Sha256),
          std::nullopt};
}

TEST_F(Http, TextKommtAn) {
  auto t = text_holen(*client, url("/text"));
  ASSERT_TRUE(t) << t.error().technik;
  EXPECT_EQ(*t, "hallo");
}

TEST_F(Http, ErsteAnfrageDarfHttpSein) {
  auto t = text_holen(*client, umgebung().http_basis + "/text");
  ASSERT_TRUE(t) << t.error().technik;
  EXPECT_EQ(*t, "hallo");
}

TEST_F(Http, UngueltigesUtf8WirdErsetzt) {
  auto t = text_holen(*client, url("/kaputtes-utf8"));
  ASSERT_TRUE(t) << t.error().technik;
  // "ü", then a lone lead byte, 0xFF, a cut-off three-byte sequence and a surrogate (3 bytes,
  // each an invalid subpart of its own).
  EXPECT_EQ(*t,
            "gr\xC3\xBC\xEF\xBF\xBD \xEF\xBF\xBD"
            "e\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD"
            "\xEF\xBF\xBD!");
}

// A text answer is read up to 1 MiB; one byte more, with or without a length, is a Netz
// failure that quotes nothing of the answer.
TEST_F(Http, TextHoechstensEinMebibyte) {
  struct Fall {
    std::string pfad;
    bool gut;
  };
  for (const Fall& f : {Fall{"/daten/laenge/1048576", true}, Fall{"/daten/chunked/1048576", true},
                        Fall{"/daten/laenge/1048577", false}, Fall{"/daten/chunked/1048577", false},
                        Fall{"/daten/chunked/20000000", false}}) {
    SCOPED_TRACE(f.pfad);
    auto t = text_holen(*client, url(f.pfad));
    if (f.gut) {
      ASSERT_TRUE(t) << t.error().technik;
      EXPECT_EQ(*t, utf8_ersetzt(test::muster_daten(1048576)));
    } else {
      ASSERT_FALSE(t);
      EXPECT_EQ(
          t.error(),
          (LadeFehler{LadeFehler::Art::Netz, url(f.pfad) + ": Antwort größer als 1 MiB", {}, {}}));
    }
  }
  // The connection is still good for the next text.
  EXPECT_TRUE(text_holen(*client, url("/text")));
}

TEST(AntwortAnfang, HoechstensZweihundertBytesGanzeZeichen) {
  const std::string ae = "\xC3\xA4";  // "ä", two bytes
  std::string hundert_ae;
  for (int i = 0; i < 100; ++i) hundert_ae += ae;
  struct Fall {
    std::string text, erwartet;
  };
  for (const Fall& f :
       {Fall{"", ""}, Fall{"kurz", "kurz"}, Fall{std::string(200, 'x'), std::string(200, 'x')},
        Fall{std::string(201, 'x'), std::string(200, 'x')}, Fall{hundert_ae + "x", hundert_ae},
        Fall{"x" + hundert_ae, "x" + hundert_ae.substr(0, 198)},
        Fall{std::string(198, 'x') + "\xF0\x9F\x8E\xAE", std::string(198, 'x')}}) {
    EXPECT_EQ(antwort_anfang(f.text), f.erwartet) << f.text;
  }
}

TEST_F(Http, UserAgentKommtBeimServerAn) {
  auto t = text_holen(*client, url("/benutzer"));
  ASSERT_TRUE(t) << t.error().technik;
  EXPECT_EQ(*t, test::TEST_USER_AGENT);
}

TEST_F(Http, VerbindungWirdWiederverwendet) {
  auto a = text_holen(*client, url("/verbindung"));
  ASSERT_TRUE(a);
  ASSERT_TRUE(datei_holen(*client, url("/daten/laenge/1000"), ordner / "d", sha256_von(1000),
                          [](std::uint64_t, std::optional<std::uint64_t>) {}));
  auto b = text_holen(*client, url("/verbindung"));
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);  // same client port: same connection
}

TEST_F(Http, WeiterleitungenBisZehn) {
  auto t = text_holen(*client, url("/umleitung/10"));
  ASSERT_TRUE(t) << t.error().technik;
  EXPECT_EQ(*t, "angekommen");

  // Bodies of the redirects never reach the file.
  ASSERT_TRUE(holen(
      "/umleitung/3", ordner / "u",
      {Algorithmus::Sha256, test::hex_digest("angekommen", Algorithmus::Sha256), std::nullopt}));
  EXPECT_EQ(test::lesen(ordner / "u"), "angekommen");
}

struct NetzFall {
  const char* pfad;
  const char* enthaelt;  // part of the client's description
};

void PrintTo(const NetzFall& f, std::ostream* os) {
  *os << f.pfad;
}

class NetzFehler : public Http, public ::testing::WithParamInterface<NetzFall> {};

TEST_P(NetzFehler, TextUndDateiScheitern) {
  const std::string u = url(GetParam().pfad);
  auto t = text_holen(*client, u);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().art, LadeFehler::Art::Netz);
  EXPECT_TRUE(t.error().technik.starts_with(u + ": ")) << t.error().technik;
  EXPECT_NE(t.error().technik.find(GetParam().enthaelt), std::string::npos) << t.error().technik;

  // A file that was there before stays untouched when the status is refused.
  const auto ziel = ordner / "ziel";
  test::schreiben(ziel, "alt");
  auto d = holen(GetParam().pfad, ziel, sha256_von(0));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().art, LadeFehler::Art::Netz);
  EXPECT_TRUE(d.error().technik.starts_with(u + ": ")) << d.error().technik;
  if (std::string(GetParam().pfad).find("status/") != std::string::npos ||
      std::string(GetParam().pfad).starts_with("/umleitung/") ||
      std::string(GetParam().pfad) == "/nach-http") {
    EXPECT_EQ(test::lesen(ziel), "alt");
    EXPECT_TRUE(aufrufe.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Laden, NetzFehler,
                         ::testing::Values(NetzFall{"/status/404", "404"},
                                           NetzFall{"/status/500", "500"},
                                           NetzFall{"/status/400", "400"},
                                           NetzFall{"/status/599", "599"},
                                           NetzFall{"/leerstatus/404", "HTTP-Status 404"},
                                           NetzFall{"/umleitung/11", "redirects"},
                                           NetzFall{"/nach-http", "Protocol \"http\""},
                                           NetzFall{"/abbruch/laenge", "transfer closed"},
                                           NetzFall{"/abbruch/chunked", "transfer closed"},
                                           NetzFall{"/stau/kopf", "keine Daten seit 2 s"},
                                           NetzFall{"/stau/koerper", "keine Daten seit 2 s"}));

TEST_F(Http, AndereStatusZaehlenAlsErfolg) {
  for (const std::string status : {"203", "299", "399", "600"}) {
    auto t = text_holen(*client, url("/status/" + status));
    ASSERT_TRUE(t) << status << ": " << t.error().technik;
    EXPECT_EQ(*t, "Fehlerseite " + status);
  }
}

TEST_F(Http, WeiterleitungNachHttpErreichtDenServerNie) {
  umgebung().zuruecksetzen();
  ASSERT_FALSE(text_holen(*client, url("/nach-http")));
  for (const auto& a : umgebung().anfragen_holen()) EXPECT_FALSE(a.starts_with("http:")) << a;
}

TEST_F(Http, FremdesZertifikatIstNetzfehler) {
  // Even a trust store named by the environment is not consulted.
  ::setenv("SSL_CERT_FILE", (umgebung().ordner / "ca.pem").c_str(), 1);
  ::setenv("SSL_CERT_DIR", umgebung().ordner.c_str(), 1);
  Konfiguration k = test::test_konfiguration();
  k.wurzel_zertifikate = umgebung().fremde_pem;
  auto c = client_bauen(k);
  ASSERT_TRUE(c);
  auto t = text_holen(**c, url("/text"));
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_DIR");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().art, LadeFehler::Art::Netz);
  EXPECT_TRUE(t.error().technik.starts_with(url("/text") + ": ")) << t.error().technik;

  // The same fetch with the right root works, so it was the trust that failed.
  EXPECT_TRUE(text_holen(*client, url("/text")));
}

// Signed by the trusted CA, but made out for another name than the one in the URL.
TEST_F(Http, ZertifikatFuerEinenAnderenNamenIstNetzfehler) {
  for (const char* san : {"DNS:andere.example", "IP:127.0.0.2", "DNS:localhost"}) {
    SCOPED_TRACE(san);
    int port = 0;
    std::string adresse;
    {
      test::NamensServer falsch(san);
      port = falsch.port();
      adresse = "https://127.0.0.1:" + std::to_string(port) + "/text";
      auto c = client_bauen(test::test_konfiguration());
      ASSERT_TRUE(c);
      auto t = text_holen(**c, adresse);
      ASSERT_FALSE(t) << *t;
      EXPECT_EQ(t.error().art, LadeFehler::Art::Netz);
      EXPECT_TRUE(t.error().technik.starts_with(adresse + ": ")) << t.error().technik;
    }
    // The same URL served with a certificate for 127.0.0.1 works: only the name failed.
    test::NamensServer passend("IP:127.0.0.1", port);
    auto c = client_bauen(test::test_konfiguration());
    ASSERT_TRUE(c);
    auto t = text_holen(**c, adresse);
    ASSERT_TRUE(t) << t.error().technik;
    EXPECT_EQ(*t, "hallo");
  }
}

TEST_F(Http, LangsamAberStetigKommtDurch) {
  // Takes 7 s against a read timeout of 2 s.
  auto d = holen("/langsam", ordner / "langsam", sha256_von(14000));
  ASSERT_TRUE(d) << d.error().technik;
  EXPECT_EQ(test::lesen(ordner / "langsam"), test::muster_daten(14000));
}

TEST_F(Http, MitLaengeEinAufrufJeProzent) {
  const std::uint64_t n = 16u << 20;  // 1 % is larger than any piece
  auto d = holen("/daten/laenge/" + std::to_string(n), ordner / "gross", sha256_von(n));
  ASSERT_TRUE(d) << d.error().technik;
  ASSERT_EQ(aufrufe.size(), 101u);
  for (std::size_t i = 0; i < aufrufe.size(); ++i) {
    EXPECT_EQ(aufrufe[i].gesamt, n);
    EXPECT_EQ(aufrufe[i].geladen * 100 / n, i);
  }
  EXPECT_GT(aufrufe.front().geladen, 0u);
  EXPECT_EQ(aufrufe.back().geladen, n);
  EXPECT_EQ(std::filesystem::file_size(ordner / "gross"), n);
}

TEST_F(Http, OhneLaengeEinAufrufJeMebibyte) {
  const std::uint64_t n = (3u << 20) + 500000;
  auto d = holen("/daten/chunked/" + std::to_string(n), ordner / "chunked", sha256_von(n));
  ASSERT_TRUE(d) << d.error().technik;
  ASSERT_EQ(aufrufe.size(), 4u);
  for (std::size_t i = 0; i < aufrufe.size(); ++i) {
    EXPECT_EQ(aufrufe[i].gesamt, std::nullopt);
    EXPECT_EQ(aufrufe[i].geladen >> 20, i);
  }
  EXPECT_GT(aufrufe.front().geladen, 0u);
  EXPECT_EQ(test::lesen(ordner / "chunked"), test::muster_daten(n));
}

TEST_F(Http, LeererKoerper) {
  test::schreiben(ordner / "leer", "vorher");
  auto d = holen("/leer", ordner / "leer",
                 {Algorithmus::Sha256, test::hex_digest("", Algorithmus::Sha256), std::nullopt});
  ASSERT_TRUE(d) << d.error().technik;
  EXPECT_TRUE(aufrufe.empty());
  ASSERT_TRUE(std::filesystem::exists(ordner / "leer"));
  EXPECT_EQ(std::filesystem::file_size(ordner / "leer"), 0u);
}

TEST_F(Http, ErwarteteSummeWirdNormalisiert) {
  const std::string hex = test::hex_digest(test::muster_daten(5000), Algorithmus::Sha512);
  std::string gross = hex;
  std::transform(gross.begin(), gross.end(), gross.begin(), ::toupper);
  for (const std::string& soll : {gross, " \t" + hex + "\n", gross + "\r\n"}) {
    auto d =
        holen("/daten/laenge/5000", ordner / "sha512", {Algorithmus::Sha512, soll, std::nullopt});
    EXPECT_TRUE(d) << soll;
  }
  auto p = datei_pruefsumme(ordner / "sha512");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, hex);
}

TEST_F(Http, FalscheSummeLoeschtDieDatei) {
  const std::string falsch = "  " + std::string(64, 'A') + "\n";
  auto d =
      holen("/daten/laenge/5000", ordner / "falsch", {Algorithmus::Sha256, falsch, std::nullopt});
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().art, LadeFehler::Art::Pruefsumme);
  EXPECT_EQ(d.error().erwartet, std::string(64, 'a'));
  EXPECT_EQ(d.error().bekommen, test::hex_digest(test::muster_daten(5000), Algorithmus::Sha256));
  EXPECT_FALSE(std::filesystem::exists(ordner / "falsch"));

  const Fehler f = ladefehler_als_fehler("AutoModpack", d.error());
  EXPECT_EQ(f.titel, "Ein Download war beschädigt");
  EXPECT_EQ(f.technik, "Prüfsumme falsch: erwartet " + std::string(64, 'a') + ", bekommen " +
                           d.error().bekommen);
}

TEST_F(Http, ZielNichtBeschreibbar) {
  test::schreiben(ordner / "datei", "x");
  const auto ziel = ordner / "datei" / "unter";
  auto d = holen("/daten/laenge/1000", ziel, sha256_von(1000));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().art, LadeFehler::Art::Datei);
  EXPECT_EQ(d.error().technik, ziel.string() + ": Not a directory");

  // An empty body hits the same wall after the transfer.
  d = holen("/leer", ziel, sha256_von(0));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().art, LadeFehler::Art::Datei);
}

TEST_F(Http, SchreibfehlerMittendrin) {
  // A file size limit makes the write fail part way, as a full disk would.
  struct rlimit alt {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &alt), 0);
  auto* altes_signal = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit neu = alt;
  neu.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &neu), 0);
  const auto ziel = ordner / "voll";
  auto d = holen("/daten/laenge/1000000", ziel, sha256_von(1000000));
  ::setrlimit(RLIMIT_FSIZE, &alt);
  ::signal(SIGXFSZ, altes_signal);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().art, LadeFehler::Art::Datei);
  EXPECT_EQ(d.error().technik, ziel.string() + ": File too large");
  EXPECT_EQ(std::filesystem::file_size(ziel), 100000u);  // what was written stays
}

// A body may not grow beyond the size known for it (a pin, the size a service names, the
// announced length): the transfer stops there, and what was written is taken away again.
struct GroessenFall {
  const char* pfad;
  std::uint64_t hoechstens;
  const char* technik;  // after "<url>: "
};

void PrintTo(const GroessenFall& f, std::ostream* os) {
  *os << f.pfad << " > " << f.hoechstens;
}

class ZuGross : public Http, public ::testing::WithParamInterface<GroessenFall> {};

TEST_P(ZuGross, StopptUndRaeumtAuf) {
  const auto& fall = GetParam();
  const auto ziel = ordner / "ziel";
  SollPruefsumme soll = sha256_von(fall.hoechstens);
  soll.groesse = fall.hoechstens;
  // The endless answer ends only because of the limit.
  auto d = holen(fall.pfad, ziel, soll);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().art, LadeFehler::Art::Netz);
  EXPECT_EQ(d.error().technik, url(fall.pfad) + ": " + fall.technik);
  EXPECT_FALSE(std::filesystem::exists(ziel));
  for (const auto& a : aufrufe) EXPECT_LE(a.geladen, fall.hoechstens);
}

INSTANTIATE_TEST_SUITE_P(
    Laden, ZuGross,
    ::testing::Values(
        // Announced too large: refused before the file is made.
        GroessenFall{"/daten/laenge/200000", 199999,
                     "Server kündigt 200000 Bytes an, erwartet sind höchstens 199999"},
        GroessenFall{"/daten/chunked/200000", 199999,
                     "Antwort länger als die erwarteten 199999 Bytes"},
        GroessenFall{"/daten/chunked/200000", 0, "Antwort länger als die erwarteten 0 Bytes"},
        GroessenFall{"/daten/endlos", 3000000, "Antwort länger als die erwarteten 3000000 Bytes"}));

TEST_F(Http, GenauSoGrossWieErlaubtKommtAn) {
  for (const std::string pfad : {"/daten/laenge/200000", "/daten/chunked/200000"}) {
    SollPruefsumme soll = sha256_von(200000);
    soll.groesse = 200000;
    auto d = holen(pfad, ordner / "genau", soll);
    ASSERT_TRUE(d) << pfad << ": " << d.error().technik;
    EXPECT_EQ(std::filesystem::file_size(ordner / "genau"), 200000u);
  }
}

// The program is closing: a transfer stops at once instead of running to its end, both while
// bytes arrive and while the server says nothing.
TEST_F(Http, AbbruchBeendetDenAbrufMittendrin) {
  plattform::Abbruch abbruch;
  auto c = client_bauen(test::test_konfiguration(), &abbruch);
  ASSERT_TRUE(c);
  // The whole body would take 7 s; the first progress report triggers the abort.
  auto d = datei_holen(**c, url("/langsam"), ordner / "langsam", sha256_von(14000),
                       [&](std::uint64_t, std::optional<std::uint64_t>) { abbruch.ausloesen(); });
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().art, LadeFehler::Art::Netz);
  EXPECT_EQ(d.error().technik, url("/langsam") + ": abgebrochen");
}

TEST_F(Http, AbbruchBeendetDasWartenAufDenServer) {
  plattform::Abbruch abbruch;
  auto c = client_bauen(test::test_konfiguration(), &abbruch);
  ASSERT_TRUE(c);
  // The server never answers; without the abort the read timeout (2 s) would end it.
  std::thread ausloeser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    abbruch.ausloesen();
  });
  auto t = text_holen(**c, url("/stau/kopf"));
  ausloeser.join();
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().technik, url("/stau/kopf") + ": abgebrochen");
}

// A disk slower than the network: the file gets every piece whole and in order, none written
// over while it still waits. The target is a pipe read in small bites with pauses, so that the
// writing lags behind the receiving and every buffer fills.
TEST_F(Http, LangsamePlatteBekommtJedesStueckGanz) {
  const auto ziel = ordner / "langsame-platte";
  ASSERT_EQ(::mkfifo(ziel.c_str(), 0600), 0);
  // Random bytes: the pattern of /daten repeats after 2 MiB, so a buffer written over with the
  // bytes from a ring later would look right.
  constexpr std::size_t N = 8 * 1024 * 1024;
  std::string daten(N, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  for (char& ch : daten) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    ch = static_cast<char>(x >> 56);
  }
  test::schreiben(ordner / "zufall.bin", daten);
  {
    std::lock_guard l(umgebung().mutex);
    umgebung().archive["zufall.bin"] = ordner / "zufall.bin";
  }
  std::string gelesen;
  std::thread leser([&] {
    const int fd = ::open(ziel.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<char> stueck(16 * 1024);
    for (;;) {
      const ssize_t n = ::read(fd, stueck.data(), stueck.size());
      if (n <= 0) break;
      gelesen.append(stueck.data(), static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ::close(fd);
  });
  auto d = holen("/archiv/zufall.bin", ziel,
                 {Algorithmus::Sha256, test::hex_digest(daten, Algorithmus::Sha256), std::nullopt});
  // Should the download never have opened the pipe, the reader still ends.
  if (const int w = ::open(ziel.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0) ::close(w);
  leser.join();
  ASSERT_TRUE(d) << d.error().technik << d.error().bekommen;
  EXPECT_EQ(gelesen.size(), N);
  EXPECT_TRUE(gelesen == daten) << "pieces overwritten or out of order";
}

// A disk that stops moving must not hold up cancelling: with every buffer full behind it, the
// receiver sees the abort and hangs up, although the disk still takes nothing.
TEST_F(Http, AbbruchWaehrendDiePlatteSteht) {
  ::signal(SIGPIPE, SIG_IGN);  // the stuck write ends with EPIPE once we stop reading
  const auto ziel = ordner / "stehende-platte";
  ASSERT_EQ(::mkfifo(ziel.c_str(), 0600), 0);
  int leser = ::open(ziel.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // reads nothing
  ASSERT_GE(leser, 0);
  plattform::Abbruch abbruch;
  auto c = client_bauen(test::test_konfiguration(), &abbruch);
  ASSERT_TRUE(c);
  std::size_t vorher = 0;
  {
    std::lock_guard l(umgebung().mutex);
    vorher = umgebung().getrennt;
  }
  std::atomic<std::uint64_t> gemeldet{0};
  auto laden = std::async(std::launch::async, [&] {
    return datei_holen(**c, url("/daten/endlos/gemeldet"), ziel, sha256_von(1),
                       [&](std::uint64_t g, std::optional<std::uint64_t>) { gemeldet = g; });
  });
  // The pipe holds what it takes and more than a buffer has come in behind it; a moment more,
  // and the receiver waits for a free buffer.
  for (int drin = 0, vorher_drin = -1;; vorher_drin = drin) {
    if (::ioctl(leser, FIONREAD, &drin) == 0 && drin > 0 && drin == vorher_drin &&
        gemeldet.load() >= 1024 * 1024)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  abbruch.ausloesen();
  // The guard only keeps a broken receiver from holding the test for ever.
  EXPECT_TRUE(umgebung().trennung_abwarten(vorher, std::chrono::seconds(30)))
      << "the receiver did not see the abort while the disk stood still";
  ::close(leser);
  auto d = laden.get();
  EXPECT_FALSE(d);
}

TEST(Pruefsumme, DateiAufDerPlatte) {
  const auto o = test::neuer_ordner("summe");
  const std::string daten = test::muster_daten(200000);  // several 64 KiB blocks
  test::schreiben(o / "d", daten);
  auto s = datei_pruefsumme(o / "d");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, test::hex_digest(daten, Algorithmus::Sha512));
  auto s256 = datei_pruefsumme(o / "d", Algorithmus::Sha256);
  ASSERT_TRUE(s256);
  EXPECT_EQ(*s256, test::hex_digest(daten, Algorithmus::Sha256));

  auto fehlt = datei_pruefsumme(o / "fehlt");
  ASSERT_FALSE(fehlt);
  EXPECT_EQ(fehlt.error().ec, std::errc::no_such_file_or_directory);
  EXPECT_EQ(fehlt.error().wo, o / "fehlt");
  auto ordner = datei_pruefsumme(o);
  ASSERT_FALSE(ordner);
  EXPECT_EQ(ordner.error().ec, std::errc::is_a_directory);
  EXPECT_EQ(ordner.error().wo, o);

  // Nothing is followed and only a regular file counts: neither may block or run forever.
  std::filesystem::create_symlink(o / "d", o / "verweis");
  std::filesystem::create_symlink("/dev/zero", o / "null");
  ASSERT_EQ(::mkfifo((o / "rohr").c_str(), 0600), 0);
  for (const auto& [name, fehler] : {std::pair{"verweis", std::errc::too_many_symbolic_link_levels},
                                     std::pair{"null", std::errc::too_many_symbolic_link_levels},
                                     std::pair{"rohr", std::errc::invalid_argument}}) {
    SCOPED_TRACE(name);
    auto r = datei_pruefsumme(o / name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().ec, fehler);
    EXPECT_EQ(r.error().wo, o / name);
  }
}

TEST(LadefehlerAlsFehler, DreiArten) {
  const Fehler netz = ladefehler_als_fehler("NeoForge", {LadeFehler::Art::Netz, "u: x", {}, {}});
  EXPECT_EQ(netz, fehler::keine_verbindung("NeoForge", "u: x"));
  EXPECT_EQ(netz.text,
            "NeoForge ließ sich nicht herunterladen. Ist der Computer online? Dann bitte in ein "
            "paar Minuten nochmal versuchen.");
  const Fehler datei = ladefehler_als_fehler("Java", {LadeFehler::Art::Datei, "/p: voll", {}, {}});
  EXPECT_EQ(datei, fehler::nichts_gespeichert("/p: voll"));
  const Fehler summe = ladefehler_als_fehler("Java", {LadeFehler::Art::Pruefsumme, {}, "ab", "cd"});
  EXPECT_EQ(summe,
            fehler::download_beschaedigt("Java", "Prüfsumme falsch: erwartet ab, bekommen cd"));
}

}  // namespace
}  // namespace vilm
