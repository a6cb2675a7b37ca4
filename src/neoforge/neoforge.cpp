#include "neoforge/neoforge.hpp"

#include <cmath>
#include <exception>
#include <thread>
#include <utility>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "launcher/orte.hpp"
#include "plattform/atomar.hpp"
#include "plattform/kindprozess.hpp"
#include "profile/schnappschuss.hpp"

namespace vilm {

namespace {

// Searched as a substring in every line of standard output that is read; an exit status of 0 alone
// does not count as success.
constexpr std::string_view ERFOLGS_MARKE = "Successfully installed client";

// The child's error output, drained on a thread of its own so that neither pipe can fill up and
// stall the installer. Every whole line goes into the log as it comes.
struct Fehlerausgabe {
  std::string text;
  // Turns false when a read fails; installer_ausfuehren then drops the collected text from the
  // result, while lines already logged stay in the log.
  bool lesbar = true;
};

void fehlerausgabe_lesen(int fd, Fehlerausgabe& aus, Protokoll& protokoll) {
  std::string& fehlerausgabe = aus.text;
  char puffer[16384];
  std::size_t eingetragen = 0;
  for (;;) {
    auto n = plattform::fd_lesen(fd, puffer, sizeof puffer);
    if (n && *n == 0) break;
    if (!n) {
      aus.lesbar = false;
      break;
    }
    fehlerausgabe.append(puffer, *n);
    eingetragen += ganze_zeilen(std::string_view(fehlerausgabe).substr(eingetragen),
                                [&](std::string_view zeile) {
                                  protokoll.eintragen("stderr", zeile);
                                  return true;
                                });
  }
  if (eingetragen < fehlerausgabe.size())
    protokoll.eintragen("stderr", std::string_view(fehlerausgabe).substr(eingetragen));
}

// What the installer's standard output left behind: its last lines, and whether the success
// marker was among all of them.
struct Mitschrift {
  std::deque<std::string> ende;
  bool marke = false;
};

// Reads the output to its end (or to its first line that is not UTF-8), each line logged and
// turned into progress.
Mitschrift ausgabe_lesen(int fd, const Melden& melden, Protokoll& protokoll) {
  const SchrittMelder melde(melden, Schritt::Neoforge);
  Mitschrift m;
  std::size_t gelesen = 0;
  auto zeile_verarbeiten = [&](std::string zeile) {
    protokoll.eintragen("stdout", zeile);
    if (zeile.find(ERFOLGS_MARKE) != std::string::npos) m.marke = true;
    if (auto text = zeile_einordnen(zeile)) {
      melde(SchrittZustand::Laeuft, std::string(*text), installer_anteil(gelesen));
    }
    ++gelesen;
    if (m.ende.size() == AUSGABE_ZEILEN) m.ende.pop_front();
    m.ende.push_back(std::move(zeile));
  };

  ZeilenLeser leser;
  char puffer[16384];
  for (;;) {
    auto n = plattform::fd_lesen(fd, puffer, sizeof puffer);
    if (!n) break;
    if (*n == 0) {
      leser.abschliessen(zeile_verarbeiten);
      break;
    }
    if (!leser.fuettern(std::string_view(puffer, *n), zeile_verarbeiten)) {
      break;
    }
  }
  if (leser.gestoppt()) protokoll.eintragen("stdout", "(weitere Ausgabe ungelesen: kein UTF-8)");
  return m;
}

// The published checksum file must name the installer we carry the checksum of.
Resultat<void> pruefsumme_abgleichen(HttpClient& c, const Konfiguration& k,
                                     const std::string& url) {
  VILM_HOLEN(const std::string pruef_text,
             text_holen(c, url + ".sha256").map_error(als_fehler_fuer("NeoForge")));

  auto veroeffentlicht = pruefsumme_lesen(pruef_text);
  if (!veroeffentlicht) {
    const std::string_view gezeigt = antwort_anfang(pruef_text);
    return fehlschlag(fehler::neoforge_nicht_eingerichtet(
        "unbrauchbare Prüfsummendatei: " + json_zeichenkette(gezeigt) +
        (gezeigt.size() < pruef_text.size() ? " …" : "")));
  }
  if (veroeffentlicht->size() != 64 || *veroeffentlicht != k.installer_sha256) {
    const std::string_view gesagt = antwort_anfang(*veroeffentlicht);
    return fehlschlag(fehler::download_beschaedigt(
        "NeoForge", url + ".sha256 sagt " + std::string(gesagt) +
                        (gesagt.size() < veroeffentlicht->size() ? " …" : "") +
                        ", eingetragen ist " + k.installer_sha256));
  }
  return ok();
}

// The installer jar into the run's folder, checked against the configured checksum and size.
Resultat<fs::path> installer_laden(const Schritte& s, const std::string& url) {
  const Konfiguration& k = s.k;
  const fs::path installer =
      s.temp_ordner / ("neoforge-" + std::string(NEOFORGE_VERSION) + "-installer.jar");
  VILM_PRUEFEN(datei_holen(s.client, url, installer,
                           {Algorithmus::Sha256, k.installer_sha256, k.installer_groesse},
                           ladefortschritt(s.melder(Schritt::Neoforge), "Lade NeoForge …", 0.1))
                   .map_error(als_fehler_fuer("NeoForge")));
  return installer;
}

// The installer blocks for minutes; it runs on a worker thread that reports progress itself.
// That thread forks the child and waits for it, so the child's death signal (bound to the
// forking thread) cannot fire early.
Resultat<Ausgang> im_arbeiter_ausfuehren(const InstallerAufruf& aufruf, const Schritte& s,
                                         const std::function<void(pid_t)>& gestartet) {
  std::optional<Resultat<Ausgang, plattform::SystemFehler>> ergebnis;
  std::string absturz;
  try {
    std::thread arbeiter([&] {
      try {
        ergebnis.emplace(installer_ausfuehren(aufruf, s.melden, s.abbruch, s.protokoll, gestartet));
      } catch (const std::exception& e) {
        absturz = e.what();
      } catch (...) {
        absturz = "unbekannter Fehler im Installer-Thread";
      }
    });
    arbeiter.join();
  } catch (const std::exception& e) {
    absturz = e.what();
  }
  if (!ergebnis) {
    return fehlschlag(fehler::neoforge_nicht_eingerichtet(
        absturz.empty() ? std::string("Installer-Thread ohne Ergebnis") : absturz));
  }
  if (!*ergebnis) {
    return fehlschlag(fehler::java_nicht_vorbereitet("Java ließ sich nicht starten: " +
                                                     ergebnis->error().ec.message()));
  }
  return std::move(**ergebnis);
}

// Whole or not at all, in the run's folder; a link there is never followed.
Resultat<void> ruecknahme_festhalten(const fs::path& datei, const profil::Ruecknahme& r) {
  const auto text = profil::ruecknahme_als_text(r);
  if (!text) return ok();
  return plattform::atomar_schreiben(datei, *text, plattform::Verweis::nicht_folgen);
}

// A success the files do not bear out counts as a failure: the next run would take a
// half-written NeoForge for whole.
Resultat<void> ergebnis_pruefen(const Ausgang& ausgang, const Schritte& s) {
  if (ausgang.erfolg) {
    const auto luecke = neoforge_luecke(s.minecraft_ordner, NEOFORGE_VERSIONS_ID);
    if (!luecke) {
      s.melder(Schritt::Neoforge)(
          SchrittZustand::Fertig,
          "NeoForge " + std::string(NEOFORGE_VERSION) + " ist eingerichtet.");
      return ok();
    }
    s.protokoll.eintragen("neoforge", "nicht vollständig: " + *luecke);
  }
  return fehlschlag(fehler::neoforge_nicht_eingerichtet(ausgang.ausgabe));
}

}  // namespace

std::optional<std::string_view> zeile_einordnen(std::string_view zeile) {
  std::string_view z = ohne_leerraum(zeile);
  auto enthaelt = [&](std::string_view w) { return z.find(w) != std::string_view::npos; };
  if (z.starts_with("Downloading") || enthaelt("Downloading library")) {
    return "Lade Bausteine von Minecraft und NeoForge …";
  }
  if (z.starts_with("Processor") || enthaelt("Task:") || enthaelt("Splitting")) {
    return "Baue Minecraft für Mods um …";
  }
  if (enthaelt("Extracting")) return "Packe aus …";
  if (enthaelt("Successfully installed")) return "NeoForge ist eingerichtet.";
  return std::nullopt;
}

// The number of lines is not known beforehand, so the value climbs ever more slowly and does not
// pass 0.95: n = 0 gives 0.1, n = 250 about 0.64, n = 1000 about 0.93.
double installer_anteil(std::size_t n) {
  return 0.1 + 0.85 * (1.0 - std::exp(-static_cast<double>(n) / 250.0));
}

std::string ausgabe_bauen(const std::deque<std::string>& ausgabe_ende,
                          std::string_view fehlerausgabe) {
  std::vector<std::string_view> zeilen(ausgabe_ende.begin(), ausgabe_ende.end());
  if (zeilen.size() > AUSGABE_ZEILEN) zeilen.erase(zeilen.begin(), zeilen.end() - AUSGABE_ZEILEN);

  if (!ohne_leerraum(fehlerausgabe).empty()) {
    std::vector<std::string_view> fehlerzeilen;
    const std::size_t weiter = ganze_zeilen(fehlerausgabe, [&](std::string_view z) {
      fehlerzeilen.push_back(z);
      return true;
    });
    std::string_view rest = fehlerausgabe.substr(weiter);
    if (!rest.empty()) {
      if (rest.back() == '\r') rest.remove_suffix(1);
      fehlerzeilen.push_back(rest);
    }
    if (fehlerzeilen.size() > FEHLER_ZEILEN)
      fehlerzeilen.erase(fehlerzeilen.begin(), fehlerzeilen.end() - FEHLER_ZEILEN);
    zeilen.push_back("--- stderr ---");
    zeilen.insert(zeilen.end(), fehlerzeilen.begin(), fehlerzeilen.end());
  }

  std::string text;
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    if (i > 0) text += '\n';
    text += zeilen[i];
  }
  return text;
}

std::optional<std::string> pruefsumme_lesen(std::string_view text) {
  while (std::size_t n = leerraum_vorne(text)) text.remove_prefix(n);
  std::size_t ende = 0;
  while (ende < text.size() && leerraum_vorne(text.substr(ende)) == 0) ++ende;
  const std::string stueck = ascii_klein(text.substr(0, ende));
  if (stueck.size() < 40 || !nur_hex(stueck)) return std::nullopt;
  return stueck;
}

// The checksum address is built from this one by appending ".sha256". The configured base is
// joined with a slash, so it should not end in one.
std::string installer_url(const Konfiguration& k) {
  std::string v(NEOFORGE_VERSION);
  return k.neoforge_maven + "/releases/net/neoforged/neoforge/" + v + "/neoforge-" + v +
         "-installer.jar";
}

Resultat<Ausgang, plattform::SystemFehler> installer_ausfuehren(
    const InstallerAufruf& aufruf, const Melden& melden, plattform::Abbruch* abbruch,
    Protokoll& protokoll, const std::function<void(pid_t gruppe)>& gestartet) {
  const fs::path& java = aufruf.java;
  const fs::path& installer = aufruf.installer;
  const fs::path& minecraft_ordner = aufruf.minecraft_ordner;
  const fs::path& arbeitsordner = aufruf.arbeitsordner;
  if (abbruch && abbruch->gesetzt()) {
    return fehlschlag(
        plattform::SystemFehler{{}, std::make_error_code(std::errc::operation_canceled)});
  }
  protokoll.eintragen("installer", anzeige(java) + " -jar " + anzeige(installer) +
                                       " --install-client " + anzeige(minecraft_ordner) +
                                       " (Arbeitsordner " + anzeige(arbeitsordner) + ")");
  auto kind = plattform::kind_starten(
      java, {"-jar", installer.native(), "--install-client", minecraft_ordner.native()},
      arbeitsordner, plattform::Kindart::gebunden, gestartet);
  if (!kind) {
    protokoll.eintragen("installer", "startet nicht: " + kind.error().ec.message());
    return fehlschlag(kind.error());
  }
  // From here the closing side can end the child and whatever it started.
  if (abbruch) abbruch->gruppe_anmelden(kind->pid);

  Fehlerausgabe fehlerausgabe;
  std::thread fehler_leser(
      [&, fd = kind->fehlerausgabe.get()] { fehlerausgabe_lesen(fd, fehlerausgabe, protokoll); });
  Mitschrift mitschrift = ausgabe_lesen(kind->ausgabe.get(), melden, protokoll);
  (void)kind->ausgabe.schliessen();

  auto status = plattform::kind_warten(kind->pid).map_error(plattform::bei(java));
  if (abbruch) abbruch->gruppe_abmelden();
  fehler_leser.join();
  if (!status) {
    protokoll.eintragen("installer", "Warten schlug fehl: " + status.error().ec.message());
    return fehlschlag(status.error());
  }
  protokoll.eintragen("installer", status->normal
                                       ? "beendet mit Status " + std::to_string(status->code)
                                       : "beendet durch Signal " + std::to_string(status->code));

  if (!fehlerausgabe.lesbar || !utf8_gueltig(fehlerausgabe.text)) fehlerausgabe.text.clear();
  Ausgang a;
  a.ausgabe = ausgabe_bauen(mitschrift.ende, fehlerausgabe.text);
  a.erfolg = mitschrift.marke && status->normal && status->code == 0;
  return a;
}

Resultat<void> neoforge_einrichten(const Schritte& s, const fs::path& java) {
  const fs::path& temp_ordner = s.temp_ordner;
  const fs::path& minecraft_ordner = s.minecraft_ordner;
  plattform::Abbruch* const abbruch = s.abbruch;
  Protokoll& protokoll = s.protokoll;
  const SchrittMelder melde = s.melder(Schritt::Neoforge);
  melde(SchrittZustand::Laeuft, "Lade NeoForge " + std::string(NEOFORGE_VERSION) + " …");
  const std::string url = installer_url(s.k);
  VILM_PRUEFEN(pruefsumme_abgleichen(s.client, s.k, url));
  VILM_HOLEN(const fs::path installer, installer_laden(s, url));

  VILM_HOLEN(const auto schnappschuesse,
             profil::schnappschuesse_nehmen(s.profil_dateien, protokoll));
  // Should this process die while the installer runs, the next run takes its work back from here;
  // the installer's group is on record before it runs.
  profil::Ruecknahme ruecknahme{minecraft_ordner, schnappschuesse, std::nullopt};
  const fs::path ruecknahme_datei = temp_ordner / profil::RUECKNAHME_DATEI;
  VILM_PRUEFEN(ruecknahme_festhalten(ruecknahme_datei, ruecknahme));
  const auto gestartet = [&](pid_t gruppe) {
    ruecknahme.gruppe = gruppe;
    if (auto r = ruecknahme_festhalten(ruecknahme_datei, ruecknahme); !r)
      protokoll.eintragen("ruecknahme", "ohne Prozessgruppe: " + r.error().technik);
  };
  const auto zurueck_und_erledigt = [&](std::string_view wann) {
    auto z = profil::zurueckschreiben(schnappschuesse, NEOFORGE_VERSIONS_ID, protokoll, wann);
    std::error_code ec;
    if (z) fs::remove(ruecknahme_datei, ec);
    return z;
  };

  melde(SchrittZustand::Laeuft, "Richte NeoForge ein – das dauert ein paar Minuten …", 0.1);

  // The installer adds a launcher profile of its own; only ours may remain. The restore runs
  // once: here after the installer, or from the closing side when the program ends mid-run.
  Resultat<void> zurueck = ok();
  plattform::Abbruch::Aufgabe rueckgabe;
  if (abbruch) {
    rueckgabe = abbruch->anmelden([&] {
      try {
        zurueck = zurueck_und_erledigt(abbruch->gesetzt() ? "beim Beenden" : "nach dem Installer");
      } catch (const std::exception& e) {
        zurueck = fehlschlag(fehler::schiefgegangen(e.what()));
      }
    });
  }

  auto ausgang =
      im_arbeiter_ausfuehren({java, installer, minecraft_ordner, temp_ordner}, s, gestartet);
  // Whatever became of the installer, it may have written its profile by now.
  if (abbruch) {
    rueckgabe.erledigen();
  } else {
    zurueck = zurueck_und_erledigt("nach dem Installer");
  }
  if (!ausgang) {
    if (!zurueck)
      protokoll.eintragen("profile", "nicht zurückgeschrieben: " + zurueck.error().technik);
    return fehlschlag(ausgang.error());
  }
  VILM_PRUEFEN(std::move(zurueck));
  return ergebnis_pruefen(*ausgang, s);
}

}  // namespace vilm
