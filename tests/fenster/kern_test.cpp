// The core both window shells share, without a window: what a page file request gets, what a
// message from the page sets off, where the window may go. The shells themselves only pass these
// on (their real run is fenster_bruecke).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "befehle/bruecke.hpp"
#include "fenster/huelle.hpp"

namespace vilm {
namespace {

constexpr std::string_view SEITE = "<!doctype html><title>x</title>";
constexpr std::string_view SKRIPT = "'use strict';";
const std::vector<unsigned char> SEITE_BYTES(SEITE.begin(), SEITE.end());
const std::vector<unsigned char> SKRIPT_BYTES(SKRIPT.begin(), SKRIPT.end());
const EingebetteteDatei DATEIEN[] = {
    {"index.html", SEITE_BYTES, SEITE_BYTES.size(), false},
    {"js/app.js", SKRIPT_BYTES, SKRIPT_BYTES.size(), false},
};
constexpr std::string_view CSP = "default-src 'self'";

// The toolkit's side, as far as the core uses it: it keeps what it is asked to run.
class Mitschrift final : public Huelle {
 public:
  std::string_view name() const override { return "Mitschrift"; }
  Resultat<void, std::string> starten(const FensterEinstellungen& e, Seitenkern&) override {
    gestartet.push_back(e);
    return {};
  }
  int laufen() override { return 7; }
  void ausfuehren(std::string skript) override { skripte.push_back(std::move(skript)); }
  void beenden(int code) override { codes.push_back(code); }

  std::vector<FensterEinstellungen> gestartet;
  std::vector<std::string> skripte;
  std::vector<int> codes;
};

std::string kopf(const SeitenAntwort& a, std::string_view name) {
  for (const auto& [n, w] : a.kopf) {
    if (n == name) return w;
  }
  return "(fehlt)";
}

TEST(FensterKern, ServesEmbeddedFilesUnderItsOwnOriginOnly) {
  Mitschrift h;
  Fensterkern kern(h, DATEIEN, std::string(CSP));
  struct Fall {
    std::string_view adresse;
    int status;
    std::string_view typ;
    std::string_view inhalt;
  };
  const Fall faelle[] = {
      {"vilm://app/index.html", 200, "text/html", SEITE},
      {"vilm://app/js/app.js", 200, "text/javascript", SKRIPT},
      {"vilm://app/js/app.js?v=2#oben", 200, "text/javascript", SKRIPT},
      {"vilm://app/gibtsnicht.html", 404, "text/plain", "Nicht gefunden"},
      {"vilm://app/", 404, "text/plain", "Nicht gefunden"},
      {"vilm://app/../index.html", 404, "text/plain", "Nicht gefunden"},
      {"vilm://andere/index.html", 404, "text/plain", "Nicht gefunden"},
      {"vilm://appindex.html", 404, "text/plain", "Nicht gefunden"},
      {"https://app/index.html", 404, "text/plain", "Nicht gefunden"},
      {"", 404, "text/plain", "Nicht gefunden"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.adresse);
    const SeitenAntwort a = kern.seite(f.adresse);
    EXPECT_EQ(a.status, f.status);
    EXPECT_EQ(a.status_text, f.status == 200 ? "OK" : "Not Found");
    EXPECT_EQ(a.typ, f.typ);
    EXPECT_EQ(a.inhalt, f.inhalt);
    // Every answer, a missing file's too, carries the same policy headers.
    EXPECT_EQ(kopf(a, "Content-Type"), f.typ);
    EXPECT_EQ(kopf(a, "Content-Security-Policy"), CSP);
    EXPECT_EQ(kopf(a, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(kopf(a, "Cache-Control"), "no-store");
  }
}

TEST(FensterKern, DamagedFileIsNotFound) {
  const unsigned char kaputt[] = {1, 2, 3};
  const EingebetteteDatei dateien[] = {{"index.html", kaputt, 100, true}};
  Mitschrift h;
  Fensterkern kern(h, dateien, std::string(CSP));
  EXPECT_EQ(kern.seite("vilm://app/index.html").status, 404);
}

TEST(FensterKern, WindowStaysOnItsOwnPage) {
  Mitschrift h;
  Fensterkern kern(h, DATEIEN, std::string(CSP));
  struct Fall {
    std::string_view ziel;
    bool neues_fenster;
    bool erlaubt;
  };
  const Fall faelle[] = {
      {"vilm://app/index.html", false, true},
      {"vilm://app/", false, true},
      {"vilm://app/index.html", true, false},
      {"https://vilm-tronk.de/", false, false},
      {"vilm://andere/index.html", false, false},
      {"vilm://app", false, false},
      {"about:blank", false, false},
      {"", false, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.ziel) + (f.neues_fenster ? " (neues Fenster)" : ""));
    EXPECT_EQ(kern.navigation_erlaubt(f.ziel, f.neues_fenster), f.erlaubt);
  }
}

class FensterKernNachricht : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_EQ(kern.betreiben(
                  {},
                  [this](std::uint64_t ruf, const std::string& befehl, const nlohmann::json& args) {
                    aufrufe.push_back({ruf, befehl, args});
                    if (befehl == "werfen") throw std::runtime_error("Probe ✓");
                    if (befehl == "fremd") throw 42;
                    kern.antworten(ruf, {true, args.dump()});
                  }),
              7);
  }

  struct Aufruf {
    std::uint64_t ruf;
    std::string befehl;
    nlohmann::json args;
  };
  Mitschrift h;
  Fensterkern kern{h, DATEIEN, std::string(CSP)};
  std::vector<Aufruf> aufrufe;
};

TEST_F(FensterKernNachricht, StartsTheShellWithTheBridgeOnTheStartPage) {
  ASSERT_EQ(h.gestartet.size(), 1u);
  EXPECT_EQ(h.gestartet[0].startadresse, "vilm://app/index.html");
  EXPECT_EQ(h.gestartet[0].bruecken_skript, bruecken_skript());
}

TEST_F(FensterKernNachricht, CallGoesToTheHandlerWithItsArguments) {
  kern.nachricht(R"({"id":5,"befehl":"echo","args":{"a":[1,"ü"]}})");
  ASSERT_EQ(aufrufe.size(), 1u);
  EXPECT_EQ(aufrufe[0].ruf, 5u);
  EXPECT_EQ(aufrufe[0].befehl, "echo");
  EXPECT_EQ(aufrufe[0].args, nlohmann::json::parse(R"({"a":[1,"ü"]})"));
  EXPECT_EQ(h.skripte, std::vector<std::string>{antwort_skript(5, {true, R"({"a":[1,"ü"]})"})});
}

TEST_F(FensterKernNachricht, SubscriptionIsConfirmedWithoutTheHandler) {
  kern.nachricht(R"({"id":3,"abonniere":"fortschritt"})");
  EXPECT_TRUE(aufrufe.empty());
  EXPECT_EQ(h.skripte, std::vector<std::string>{antwort_skript(3, {true, "null"})});
}

TEST_F(FensterKernNachricht, ThrowingCommandIsRejectedWithText) {
  kern.nachricht(R"({"id":8,"befehl":"werfen","args":{}})");
  kern.nachricht(R"({"id":9,"befehl":"fremd","args":{}})");
  const std::vector<std::string> erwartet{
      antwort_skript(8, {false, nlohmann::json("Befehl „werfen“ ist gescheitert: Probe ✓").dump()}),
      antwort_skript(
          9, {false, nlohmann::json(befehl_gescheitert("fremd", "unbekannte Ausnahme")).dump()}),
  };
  EXPECT_EQ(h.skripte, erwartet);
}

TEST_F(FensterKernNachricht, MalformedMessageIsDropped) {
  for (std::string_view text : {"", "kein json", "[]", R"({"befehl":"echo"})", R"({"id":-1})"}) {
    kern.nachricht(text);
  }
  EXPECT_TRUE(aufrufe.empty());
  EXPECT_TRUE(h.skripte.empty());
}

TEST_F(FensterKernNachricht, AnswersEventsAndEndGoToTheShell) {
  kern.senden("fortschritt", R"({"schritt":"java"})");
  kern.beenden(3);
  EXPECT_EQ(h.skripte,
            std::vector<std::string>{ereignis_skript("fortschritt", R"({"schritt":"java"})")});
  EXPECT_EQ(h.codes, std::vector<int>{3});
}

TEST(FensterKern, MissingStartPageDoesNotStartTheShell) {
  Mitschrift h;
  Fensterkern kern(h, {}, std::string(CSP));
  testing::internal::CaptureStderr();
  const int code =
      kern.betreiben({}, [](std::uint64_t, const std::string&, const nlohmann::json&) {});
  const std::string fehler = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(h.gestartet.empty());
  EXPECT_EQ(fehler,
            "Fenster-Hülle (Mitschrift) startet nicht: Startseite fehlt: vilm://app/index.html\n");
}

}  // namespace
}  // namespace vilm

namespace vilm {
namespace {

// The window at the desktop's text scale: as large as the scale asks while the work area holds
// it, in steps at which the page's 720 × 520 are whole pixels, never smaller than 720 × 520 for
// want of room.
TEST(FensterMassstab, WaechstMitDerSchriftSoweitDerPlatzReicht) {
  struct Fall {
    double text;
    int arbeit_breite, arbeit_hoehe;
    double faktor;
    int breite, hoehe;
  };
  const Fall faelle[] = {
      {1, 1280, 1024, 1, 720, 520},
      {1.25, 1280, 1024, 1.25, 900, 650},
      {1.5, 1280, 1024, 1.5, 1080, 780},
      {2, 1600, 1200, 2, 1440, 1040},
      // Too small for 2: the width allows 1.777…, the step below is 71/40.
      {2, 1280, 1024, 1.775, 1278, 923},
      // The height decides, with the title bar's room kept: (800 - 48) / 520 = 1.446…
      {2, 1920, 800, 1.425, 1026, 741},
      // A scale between the steps goes down to the step below it.
      {1.1, 1920, 1080, 1.1, 792, 572},
      {1.33, 1920, 1080, 1.325, 954, 689},
      // A screen smaller than the window keeps the size it has at scale 1.
      {1.5, 640, 480, 1, 720, 520},
      // A small text scale shrinks the window with the page.
      {0.9, 1280, 1024, 0.9, 648, 468},
      // No resolution known.
      {0, 1280, 1024, 1, 720, 520},
      {-1, 1280, 1024, 1, 720, 520},
  };
  for (const auto& f : faelle) {
    const Massstab m = fenster_massstab(f.text, {f.arbeit_breite, f.arbeit_hoehe}, {720, 520}, 48);
    EXPECT_DOUBLE_EQ(m.faktor, f.faktor)
        << f.text << " on " << f.arbeit_breite << "x" << f.arbeit_hoehe;
    EXPECT_EQ(m.breite, f.breite) << f.text;
    EXPECT_EQ(m.hoehe, f.hoehe) << f.text;
    EXPECT_DOUBLE_EQ(m.breite / m.faktor, 720) << f.text;
    EXPECT_DOUBLE_EQ(m.hoehe / m.faktor, 520) << f.text;
  }
}

}  // namespace
}  // namespace vilm
