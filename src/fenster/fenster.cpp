#include "fenster/fenster.hpp"

#include <cstdio>
#include <exception>

#include "befehle/bruecke.hpp"
#include "fenster/huelle.hpp"
#include "grundlage/konstanten.hpp"
#include "plattform/abbruch.hpp"

namespace vilm {

// Generated at build time from ui/.
std::span<const EingebetteteDatei> seiten_dateien();

std::string befehl_gescheitert(std::string_view befehl, std::string_view grund) {
  return "Befehl „" + std::string(befehl) + "“ ist gescheitert: " + std::string(grund);
}

void start_gescheitert(std::string_view huelle, std::string_view grund) {
  std::fprintf(stderr, "Fenster-Hülle (%.*s) startet nicht: %.*s\n",
               static_cast<int>(huelle.size()), huelle.data(), static_cast<int>(grund.size()),
               grund.data());
}

Fensterkern::Fensterkern(Huelle& h, std::span<const EingebetteteDatei> dateien, std::string csp)
    : huelle_(h), dateien_(dateien), csp_(std::move(csp)) {}

int Fensterkern::betreiben(FensterEinstellungen e, Empfang empfang) {
  empfang_ = std::move(empfang);
  if (e.startadresse.empty()) e.startadresse = std::string(SEITEN_URSPRUNG) + "index.html";
  if (seite(e.startadresse).status != 200) {
    start_gescheitert(huelle_.name(), "Startseite fehlt: " + e.startadresse);
    return 1;
  }
  e.bruecken_skript = bruecken_skript();
  if (auto r = huelle_.starten(e, *this); !r) {
    start_gescheitert(huelle_.name(), r.error());
    return 1;
  }
  return huelle_.laufen();
}

SeitenAntwort Fensterkern::seite(std::string_view adresse) const {
  // Only our own origin; the query and the fragment do not name a file.
  const EingebetteteDatei* d = nullptr;
  if (adresse.starts_with(SEITEN_URSPRUNG)) {
    std::string_view pfad = adresse.substr(SEITEN_URSPRUNG.size());
    pfad = pfad.substr(0, pfad.find_first_of("?#"));
    d = datei_finden(dateien_, pfad);
  }
  std::optional<std::string> inhalt;
  if (d) inhalt = entpackt(*d);
  SeitenAntwort a;
  if (inhalt) {
    a.status = 200;
    a.status_text = "OK";
    a.typ = inhaltstyp(d->pfad);
    a.inhalt = std::move(*inhalt);
  } else {
    a.status = 404;
    a.status_text = "Not Found";
    a.typ = "text/plain";
    a.inhalt = "Nicht gefunden";
  }
  a.kopf = {
      {"Content-Type", a.typ},
      {"Content-Security-Policy", csp_},
      {"X-Content-Type-Options", "nosniff"},
      // Nothing of the page is kept: a new start shows this program's page, never an older one.
      {"Cache-Control", "no-store"},
  };
  return a;
}

void Fensterkern::nachricht(std::string_view text) {
  // The one guard: nothing thrown by a command may unwind through the web engine; the call is
  // rejected with a text instead.
  std::optional<Nachricht> n;
  std::string grund;
  try {
    n = nachricht_lesen(text);
    if (!n) return;  // the page's own bridge never sends anything malformed
    if (n->abonnieren) {
      // Events go to every listener the bridge holds; the shell only confirms.
      antworten(n->id, {true, "null"});
      return;
    }
    empfang_(n->id, n->name, n->args);
    return;
  } catch (const std::exception& x) {
    grund = x.what();
  } catch (...) {
    grund = "unbekannte Ausnahme";
  }
  if (!n) return;
  try {
    antworten(n->id, {false, nlohmann::json(befehl_gescheitert(n->name, grund)).dump()});
  } catch (...) {
    // Not even the rejection could be built; the call stays open.
  }
}

bool Fensterkern::navigation_erlaubt(std::string_view ziel, bool neues_fenster) const {
  // The window shows the program's own page and nothing else, and opens no other window.
  return !neues_fenster && ziel.starts_with(SEITEN_URSPRUNG);
}

void Fensterkern::antworten(std::uint64_t ruf, Antwort a) {
  huelle_.ausfuehren(antwort_skript(ruf, a));
}

void Fensterkern::senden(std::string_view ereignis, std::string payload_json) {
  huelle_.ausfuehren(ereignis_skript(ereignis, payload_json));
}

void Fensterkern::beenden(int code) {
  huelle_.beenden(code);
}

void Fensterkern::arbeit(bool laeuft) {
  huelle_.arbeit(laeuft);
}

int fenster_starten(const Konfiguration& k) {
  auto huelle = huelle_laden();
  if (!huelle) {
    start_gescheitert(HUELLEN_NAME, huelle.error());
    return 1;
  }
  FensterEinstellungen e;
  e.titel = PROFIL_NAME;
  e.anwendungs_id = ANWENDUNGS_ID;
  e.icon_png = k.profil_icon;

  int code = 0;
  {
    Fensterkern kern(**huelle, seiten_dateien(), std::string(SEITEN_CSP));
    Befehle befehle(kern, k);
    code = kern.betreiben(e, [&befehle](std::uint64_t ruf, const std::string& b,
                                        const nlohmann::json& a) { befehle.aufrufen(ruf, b, a); });
    if (befehle.laeuft_noch()) {
      // The window is gone (or a signal came) mid-run: the installer's process group ends, the
      // profiles go back, the temporary folder goes; then the process ends at once, whatever the
      // run still does.
      plattform::sofort_beenden(code, (*huelle)->ende_grund());
    }
  }
  return code;
}

}  // namespace vilm
