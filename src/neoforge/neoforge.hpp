// The NeoForge installer: checksum, download, run, and the launcher profiles put back afterwards.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/fortschritt.hpp"
#include "grundlage/konfiguration.hpp"
#include "grundlage/protokoll.hpp"
#include "grundlage/utf8.hpp"
#include "laden/http.hpp"
#include "laden/schritte.hpp"
#include "plattform/abbruch.hpp"

namespace vilm {

namespace fs = std::filesystem;

inline constexpr std::size_t AUSGABE_ZEILEN = 40;
inline constexpr std::size_t FEHLER_ZEILEN = 15;

// One installer run.
struct Ausgang {
  std::string ausgabe;  // output tail, then "--- stderr ---" and the error tail
  bool erfolg = false;  // success marker seen and exit status 0
};

std::string installer_url(const Konfiguration& k);

// The step body: verifies, downloads and runs the installer, then restores the profiles, also
// when the installer could not be run or waited for. Before it starts, what the restore needs
// lies in <temp_ordner>/ruecknahme.json for a later run, should this one die; the file goes once
// the profiles are back. With s.abbruch, the restore is registered as the run's cleanup from the
// moment the installer may start, so that closing the program mid-run puts the profiles back as
// well.
Resultat<void> neoforge_einrichten(const Schritte& s, const fs::path& java);

struct InstallerAufruf {
  fs::path java;
  fs::path installer;
  fs::path minecraft_ordner;
  fs::path arbeitsordner;
};

// Runs java -jar installer --install-client <minecraft_ordner> in arbeitsordner; blocks. The
// child's process group is given to `gestartet` before the installer's program runs, and
// registered with `abbruch` while it runs; an aborted run starts none (operation_canceled). Every
// line of its output and error output goes into `protokoll` as it arrives.
Resultat<Ausgang, plattform::SystemFehler> installer_ausfuehren(
    const InstallerAufruf& aufruf, const Melden& melden, plattform::Abbruch* abbruch = nullptr,
    Protokoll& protokoll = kein_protokoll(),
    const std::function<void(pid_t gruppe)>& gestartet = {});

// Progress text for one line of installer output, or none.
std::optional<std::string_view> zeile_einordnen(std::string_view zeile);

// Fraction of the step after n earlier lines: 0.1 + 0.85 * (1 - e^(-n/250)).
double installer_anteil(std::size_t n);

// The technik text from the kept output lines and the whole error output.
std::string ausgabe_bauen(const std::deque<std::string>& ausgabe_ende,
                          std::string_view fehlerausgabe);

// First white-space separated piece, lower-cased, when it is at least 40 hex digits.
std::optional<std::string> pruefsumme_lesen(std::string_view text);

// Calls f(line) for each line of `text` that a LF ends, without the LF and a CR right before it,
// until f gives false. Gives where the unfinished rest begins (after the last line handed on).
template <class F>
std::size_t ganze_zeilen(std::string_view text, F&& f) {
  std::size_t anfang = 0;
  for (std::size_t lf; (lf = text.find('\n', anfang)) != std::string_view::npos;) {
    std::string_view zeile = text.substr(anfang, lf - anfang);
    if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
    anfang = lf + 1;
    if (!f(zeile)) break;
  }
  return anfang;
}

// Splits a byte stream into lines: LF ends a line, a CR before it goes too, and a last line
// without LF counts at the end. Stops for good at the first line that is not valid UTF-8.
class ZeilenLeser {
 public:
  // Feeds bytes; calls f(line) for each complete line. Returns false once stopped.
  template <class F>
  bool fuettern(std::string_view bytes, F&& f);
  // End of input: the unfinished last line, if any.
  template <class F>
  void abschliessen(F&& f);
  bool gestoppt() const { return gestoppt_; }

 private:
  bool zeile_geben(std::string zeile, auto& f);
  std::string rest_;
  bool gestoppt_ = false;
};

template <class F>
bool ZeilenLeser::fuettern(std::string_view bytes, F&& f) {
  if (gestoppt_) return false;
  rest_.append(bytes);
  const std::size_t weiter = ganze_zeilen(
      rest_, [&](std::string_view zeile) { return zeile_geben(std::string(zeile), f); });
  if (gestoppt_) return false;
  rest_.erase(0, weiter);
  return true;
}

template <class F>
void ZeilenLeser::abschliessen(F&& f) {
  if (gestoppt_ || rest_.empty()) return;
  std::string zeile = std::move(rest_);
  rest_.clear();
  zeile_geben(std::move(zeile), f);
}

bool ZeilenLeser::zeile_geben(std::string zeile, auto& f) {
  if (!utf8_gueltig(zeile)) {
    gestoppt_ = true;
    return false;
  }
  f(std::move(zeile));
  return true;
}

}  // namespace vilm
