#include "probe/probe.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "ablauf/einrichten.hpp"
#include "ablauf/lauf.hpp"
#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "launcher/orte.hpp"
#include "plattform/abbruch.hpp"
#include "plattform/datei.hpp"
#include "plattform/plattform.hpp"
#include "profile/unser_profil.hpp"
#include "server_liste/server_liste.hpp"

namespace vilm {

namespace fs = std::filesystem;

namespace {

const std::string AUFRUF = "Aufruf: --probe <Minecraft-Ordner> [--mit-neoforge]\n";

const std::string HILFE =
    AUFRUF +
    "        --help | --version\n"
    "\n"
    "Ohne Argumente öffnet sich das Fenster des Installers.\n"
    "  --probe <Minecraft-Ordner>  Trockenmodus ohne Fenster, gegen eine Kopie des\n"
    "                              Minecraft-Ordners; nie gegen den echten\n"
    "  --mit-neoforge              im Trockenmodus auch Java und NeoForge einrichten\n"
    "  -h, --help                  diese Hilfe zeigen\n"
    "  --version                   die Version zeigen\n";

// Set once standard output fails (a closed pipe, a full disk): nobody reads the report any more.
std::atomic<bool> ausgabe_weg{false};

void aus(std::string_view s) {
  if (ausgabe_weg.load(std::memory_order_relaxed)) return;
  std::fwrite(s.data(), 1, s.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ausgabe_weg.store(true, std::memory_order_relaxed);
  }
}

std::atomic<bool> ausgabe_gemeldet{false};

// The abort block of an interrupted run; the reason follows as its technical line.
const std::string UNTERBROCHEN_TITEL =
    "\nABBRUCH: Unterbrochen\n  Der Trockenmodus wurde beendet, bevor er fertig war.\n"
    "  technisch: ";

// The exit status of a dry run whose output went away: the one a shell knows from SIGPIPE.
constexpr int AUSGABE_WEG = 128 + SIGPIPE;

void fehler_aus(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fflush(stderr);
}

// A path as printed: its display form with control characters made visible.
std::string zeigen(const fs::path& p) {
  return sichtbar(anzeige(p));
}

std::optional<fs::path> kanonisch(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

// The real Minecraft folder that `ordner` is, if it is one: the one this user's launcher uses
// (which honours VILM_TRONK_MC_ORDNER), or any other place a launcher of this user keeps its
// folder (on Linux the package's and Flathub's, whichever is not chosen).
std::optional<fs::path> echter_ordner_getroffen(const fs::path& ordner) {
  const auto gewaehlt = minecraft_ordner_finden();
  std::vector<fs::path> echte;
  if (gewaehlt) echte.push_back(*gewaehlt);
  for (auto& o : moegliche_minecraft_ordner()) echte.push_back(std::move(o));
  const auto p = kanonisch(ordner);
  for (std::size_t i = 0; i < echte.size(); ++i) {
    const auto r = kanonisch(echte[i]);
    // Neither resolvable: nothing shows that they differ, so the chosen folder counts as met.
    if ((p && r && *p == *r) || (gewaehlt && i == 0 && !p && !r)) return echte[i];
  }
  return std::nullopt;
}

std::string abbruch_block(const Fehler& f) {
  return "\nABBRUCH: " + sichtbar_mit_zeilen(f.titel) + "\n  " + sichtbar_mit_zeilen(f.text) +
         "\n  technisch: " + sichtbar_mit_zeilen(f.technik) + "\n";
}

// The report reads back what the run has just written: a file it cannot read, or one that is not
// what it wrote, is a fault of the tool itself; its cause is the failure's text.
using Bericht = Resultat<void, std::string>;

Resultat<std::string, std::string> datei_lesen(const fs::path& p) {
  auto bytes = plattform::ganz_lesen(p);
  if (!bytes) return fehlschlag(mit_ursache(anzeige(p), "nicht lesbar"));
  return std::move(*bytes);
}

Bericht profil_block(const fs::path& datei) {
  VILM_HOLEN(const std::string text, datei_lesen(datei));
  auto a = profil::auszug(text);
  if (!a) return fehlschlag(mit_ursache(anzeige(datei), a.error()));
  aus("\n" + zeigen(datei) + " → " + a->stelle + ":\n");
  // The JSON writer escapes C0 controls in strings but lets DEL and C1 controls through.
  aus(sichtbar_mit_zeilen(a->json) + "\n");
  aus("(daneben " + std::to_string(a->weitere) + " weitere Profile, unverändert)\n");
  return {};
}

Bericht server_block(const fs::path& spielordner) {
  const fs::path datei = spielordner / "servers.dat";
  VILM_HOLEN(const std::string bytes, datei_lesen(datei));
  aus("\nservers.dat (" + std::to_string(bytes.size()) + " Bytes), zurückgelesen:\n");
  auto zeilen = server_liste_lesen(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!zeilen) return fehlschlag(mit_ursache(anzeige(datei), zeilen.error()));
  for (const auto& z : *zeilen)
    aus("  - " + links_buendig(sichtbar(z.name), 24) + " " + sichtbar(z.ip) + "\n");
  return {};
}

Bericht bericht(const Ergebnis& e, const fs::path& ordner) {
  aus("\nFertig. Speicher: " + std::to_string(e.speicher.gesamt_gb) + " GB gesamt → " +
      e.java_args + "\n");
  if (e.speicher.hinweis) aus("Hinweis: " + *e.speicher.hinweis + "\n");
  for (const auto& datei : profil_dateien_finden(ordner)) VILM_PRUEFEN(profil_block(datei));
  return server_block(spielordner_von(ordner));
}

int intern(std::string_view ursache) {
  std::fflush(stdout);
  fehler_aus("Interner Fehler im Trockenmodus: " + sichtbar_mit_zeilen(ursache) + "\n");
  return PROBE_INTERN;
}

}  // namespace

std::optional<int> hilfe_oder_version(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      aus(HILFE);
    } else if (args[i] == "--version") {
      aus("Vilm-Tronk-Installer " + std::string(PROGRAMM_VERSION) + "\n");
    } else {
      continue;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  return std::nullopt;
}

std::optional<ProbeAufruf> probe_aufruf_lesen(const std::vector<std::string>& args) {
  std::optional<fs::path> ordner;
  bool mit_neoforge = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--probe" && !ordner) {
      if (i + 1 >= args.size() || args[i + 1].starts_with("-")) return std::nullopt;
      ordner = fs::path(args[++i]);
    } else if (args[i] == "--mit-neoforge" && !mit_neoforge) {
      mit_neoforge = true;
    } else {
      return std::nullopt;
    }
  }
  if (!ordner) return std::nullopt;
  return ProbeAufruf{std::move(*ordner), mit_neoforge};
}

bool probe_gewaehlt(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--probe") return true;
  }
  return false;
}

void ZeilenDrucker::operator()(const Fortschritt& f) {
  std::string zeile = sichtbar(fortschritt_zeile(f));
  std::lock_guard<std::mutex> halten(sperre_);
  if (zeile == letzte_) return;
  schreiben_(zeile + "\n");
  letzte_ = std::move(zeile);
}

int probe_ausfuehren(const std::vector<std::string>& args, const Konfiguration& k) {
  try {
    const auto gelesen = probe_aufruf_lesen(args);
    if (!gelesen) {
      fehler_aus(AUFRUF);
      return 2;
    }
    const fs::path& ordner = gelesen->ordner;
    // A typo in the folder is not the real folder: said as what it is.
    if (std::error_code ec; fs::status(ordner, ec).type() == fs::file_type::not_found) {
      fehler_aus("Den Ordner gibt es nicht: " + zeigen(ordner) + "\n");
      return 2;
    }
    if (auto echt = echter_ordner_getroffen(ordner)) {
      fehler_aus("Der Trockenmodus läuft nie gegen den echten Minecraft-Ordner (" + zeigen(*echt) +
                 ").\n");
      return 2;
    }
    const LaufZiel ziel{"probe", ordner, false};
    // Root on a player's folder: refused like the real folder, before anything is printed.
    if (auto z = Lauf::zulassen(ziel); !z) {
      fehler_aus(abbruch_block(z.error()).substr(1));
      return 2;
    }

    aus("Vilm-Tronk-Installer " + std::string(PROGRAMM_VERSION) + " - Trockenmodus\n");
    aus("Ordner: " + zeigen(ordner) + "\n\n");
    if (ausgabe_weg) return AUSGABE_WEG;

    auto abbruch = [](const Fehler& f) {
      aus(abbruch_block(f));
      return 1;
    };
    // The run takes the folder's lock: a window or another dry run on the same folder is
    // refused like a second run in one process.
    auto lauf = Lauf::nehmen();
    if (!lauf) return abbruch(lauf.error());

    // SIGHUP (the terminal closed), SIGINT, SIGTERM, or the output gone: the run is ended and
    // cleaned up like a closed window, the log gets its end, and the exit status is the
    // shell's 128 + signal. Once the run has succeeded a signal changes nothing of that: the
    // report still goes out and the exit status stays the run's.
    plattform::SignalWache wache([&lauf](int signal) {
      const std::string grund =
          signal == SIGPIPE ? "Ausgabe geschlossen" : "Signal " + plattform::signal_name(signal);
      plattform::ende_einleiten(grund);
      if (lauf->gelungen()) return;
      aus(UNTERBROCHEN_TITEL + grund + "\n");
      plattform::sofort_beenden(128 + signal, grund);
    });
    auto drucker = std::make_shared<ZeilenDrucker>([&wache](std::string_view zeile) {
      aus(zeile);
      if (ausgabe_weg && !ausgabe_gemeldet.exchange(true)) wache.ausloesen(SIGPIPE);
    });
    const Modus modus = gelesen->mit_neoforge ? Modus::Installieren : Modus::Probelauf;
    auto ergebnis =
        lauf->einrichten(k, modus, ziel, [drucker](const Fortschritt& f) { (*drucker)(f); });
    // The run ended because the program is ending: the wache's thread ends the process.
    while (!ergebnis && plattform::programm_endet())
      std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!ergebnis) return abbruch(ergebnis.error());
    if (auto b = bericht(*ergebnis, ordner); !b) return intern(b.error());
    return ausgabe_weg ? AUSGABE_WEG : 0;
  } catch (const std::exception& e) {
    // Only the libraries throw (out of memory, a thread that cannot start).
    return intern(e.what());
  }
}

}  // namespace vilm
