// The window shell behind the program: one fixed window showing the embedded page, with the
// bridge to one command handler. The shared core (fenster.cpp) decides everything the page gets;
// a backend only makes the toolkit's calls: GTK 3 + WebKitGTK on Linux, loaded at run time as a
// module of its own, Cocoa + WKWebView on macOS, linked in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "befehle/befehle.hpp"
#include "grundlage/eingebettet.hpp"
#include "grundlage/fehler.hpp"

namespace vilm {

// The page's own origin: every page file is served under it, and the window shows nothing else.
inline constexpr std::string_view SEITEN_SCHEMA = "vilm";
inline constexpr std::string_view SEITEN_URSPRUNG = "vilm://app/";

struct FensterEinstellungen {
  std::string titel;
  int breite = 720;
  int hoehe = 520;
  std::string anwendungs_id;
  // The first page, an address under SEITEN_URSPRUNG.
  std::string startadresse;
  // Runs at document start in the top frame, before the page's own script.
  std::string bruecken_skript;
  std::span<const unsigned char> icon_png;
  // Page console lines on standard error, for test pages (the Cocoa shell; WebKitGTK logs
  // nothing for an ephemeral page).
  bool konsole = false;
};

// The window at a desktop text scale: the page keeps its 720 × 520 CSS pixels and is zoomed by
// `faktor`, the window is that much larger.
struct Massstab {
  double faktor = 1;
  int breite = 720;
  int hoehe = 520;
};

// Width and height in pixels.
struct Groesse {
  int breite = 0;
  int hoehe = 0;
};

// The largest factor up to the text scale at which a window of the page's size fits the work
// area (with `rand` pixels kept for the title bar); never below 1 for want of space alone.
// Rounded down to a step at which both sides are whole pixels, so that the page lays out in
// exactly its own size.
inline Massstab fenster_massstab(double textmassstab, Groesse arbeit, Groesse seite, int rand) {
  const int breite = seite.breite;
  const int hoehe = seite.hoehe;
  if (!(textmassstab > 0) || breite <= 0 || hoehe <= 0) textmassstab = 1;
  const double passt = std::min(static_cast<double>(arbeit.breite) / breite,
                                static_cast<double>(arbeit.hoehe - rand) / hoehe);
  double f = textmassstab;
  if (f > passt) f = std::max(passt, std::min(1.0, textmassstab));
  const int schritt = std::gcd(breite, hoehe);
  const double stufen = std::max(1.0, std::floor(f * schritt + 1e-9));
  Massstab m;
  m.faktor = stufen / schritt;
  m.breite = static_cast<int>(stufen) * (breite / schritt);
  m.hoehe = static_cast<int>(stufen) * (hoehe / schritt);
  return m;
}

// One page file as the web engine gets it.
struct SeitenAntwort {
  int status = 404;
  std::string status_text;
  std::string typ;
  std::string inhalt;
  // Every header line, Content-Type among them.
  std::vector<std::pair<std::string, std::string>> kopf;
};

// What a backend asks of the core. Only virtual calls go from a backend into the program, so the
// Linux backend's module needs no symbol of the program.
class Seitenkern {
 public:
  // The page file for a requested address; 404 for anything that is not one of ours.
  virtual SeitenAntwort seite(std::string_view adresse) const = 0;
  // One message the page posted (its text); nothing thrown gets out.
  virtual void nachricht(std::string_view text) = 0;
  // May the window go to this address (in its own frame, or as a new window)?
  virtual bool navigation_erlaubt(std::string_view ziel, bool neues_fenster) const = 0;

 protected:
  ~Seitenkern() = default;
};

// The toolkit's side.
class Huelle {
 public:
  virtual ~Huelle() = default;
  // The shell's name for messages, e.g. "GTK/WebKitGTK".
  virtual std::string_view name() const = 0;
  // Creates the window and starts loading the page; the error text says why not.
  virtual Resultat<void, std::string> starten(const FensterEinstellungen& e, Seitenkern& kern) = 0;
  // Runs until the window is closed or beenden() is called; returns the exit code.
  virtual int laufen() = 0;
  // Any thread: runs a script on the page, from the main thread; dropped once the window is gone.
  virtual void ausfuehren(std::string skript) = 0;
  // Any thread: ends laufen() with this exit code.
  virtual void beenden(int code) = 0;
  // Any thread: an install run begins (true) or has ended (false).
  virtual void arbeit(bool laeuft) { (void)laeuft; }
  // Why laufen() returned, for the log of a run it cuts short.
  virtual std::string ende_grund() const { return "Fenster geschlossen"; }
};

// The name of this system's shell, known before it is loaded.
#if defined(__APPLE__)
inline constexpr std::string_view HUELLEN_NAME = "Cocoa/WKWebView";
#else
inline constexpr std::string_view HUELLEN_NAME = "GTK/WebKitGTK";
#endif

// This system's shell; on Linux the module beside the program, its loader's error otherwise.
Resultat<std::unique_ptr<Huelle>, std::string> huelle_laden();

// Receives every page call; answers through the core's Senke with the same ruf.
using Empfang =
    std::function<void(std::uint64_t ruf, const std::string& befehl, const nlohmann::json& args)>;

// The shared core of both shells: serves the page files, handles the page's messages, holds the
// navigation rule, and carries the commands' answers and events to the page.
class Fensterkern final : public Seitenkern, public Senke {
 public:
  Fensterkern(Huelle& h, std::span<const EingebetteteDatei> dateien, std::string csp);

  // Starts the shell with this handler for page calls and runs it; returns the exit code. A shell
  // that cannot start prints why and gives 1.
  int betreiben(FensterEinstellungen e, Empfang empfang);

  SeitenAntwort seite(std::string_view adresse) const override;
  void nachricht(std::string_view text) override;
  bool navigation_erlaubt(std::string_view ziel, bool neues_fenster) const override;

  void antworten(std::uint64_t ruf, Antwort a) override;
  void senden(std::string_view ereignis, std::string payload_json) override;
  void beenden(int code) override;
  void arbeit(bool laeuft) override;

 private:
  Huelle& huelle_;
  std::span<const EingebetteteDatei> dateien_;
  std::string csp_;
  Empfang empfang_;
};

// The rejection text for a command that threw.
std::string befehl_gescheitert(std::string_view befehl, std::string_view grund);

// The start failure's line on standard error.
void start_gescheitert(std::string_view huelle, std::string_view grund);

}  // namespace vilm
