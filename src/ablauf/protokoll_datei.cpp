#include "ablauf/protokoll_datei.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <tuple>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "plattform/datei.hpp"

namespace vilm {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ART_BREITE = 14;

std::string zwei(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

std::string datum(const plattform::Ortszeit& t) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.jahr, t.monat, t.tag);
  return b;
}

std::string uhrzeit(const plattform::Ortszeit& t) {
  char b[32];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", t.stunde, t.minute, t.sekunde, t.millisekunde);
  return b;
}

// "2025-05-01 10:11:12.345 +02:00"
std::string zeitpunkt(const plattform::Ortszeit& t) {
  const long v = t.versatz_sekunden < 0 ? -t.versatz_sekunden : t.versatz_sekunden;
  return datum(t) + " " + uhrzeit(t) + " " + (t.versatz_sekunden < 0 ? "-" : "+") +
         zwei(static_cast<int>(v / 3600)) + ":" + zwei(static_cast<int>(v / 60 % 60));
}

bool ziffern(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Schluessel {
  std::string sekunde;  // "YYYY-MM-DD_HH-MM-SS"
  int nummer = 1;
  std::string name;
  bool voraus = false;  // dated too far after the current run: goes first
  // Spelled out: libc++ 14 has no three-way comparison for strings yet.
  friend bool operator<(const Schluessel& a, const Schluessel& b) {
    if (a.voraus != b.voraus) return a.voraus;
    return std::tie(a.sekunde, a.nummer, a.name) < std::tie(b.sekunde, b.nummer, b.name);
  }
};

// Seconds since 1970 of a valid "YYYY-MM-DD_HH-MM-SS", as the local clock wrote it (the days
// from the civil date by H. Hinnant's formula).
long long sekunden_von(std::string_view s) {
  const auto zahl = [&](std::size_t von, std::size_t n) {
    long long z = 0;
    for (std::size_t i = von; i < von + n; ++i) z = z * 10 + (s[i] - '0');
    return z;
  };
  long long j = zahl(0, 4);
  const long long m = zahl(5, 2), t = zahl(8, 2);
  j -= m <= 2;
  const long long era = (j >= 0 ? j : j - 399) / 400;
  const long long yoe = j - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long tage = era * 146097 + doe - 719468;
  return tage * 86400 + zahl(11, 2) * 3600 + zahl(14, 2) * 60 + zahl(17, 2);
}

// Reads a name written by protokoll_name; none for anything else.
std::optional<Schluessel> schluessel(std::string_view name) {
  constexpr std::string_view ENDUNG = ".log";
  if (name.size() < 19 + 1 + 1 + ENDUNG.size() || !name.ends_with(ENDUNG)) return std::nullopt;
  const std::string_view zeit = name.substr(0, 19);
  for (std::size_t i = 0; i < zeit.size(); ++i) {
    const char c = zeit[i];
    const bool soll_strich = i == 4 || i == 7 || i == 13 || i == 16;
    const bool ok = i == 10 ? c == '_' : soll_strich ? c == '-' : (c >= '0' && c <= '9');
    if (!ok) return std::nullopt;
  }
  if (name[19] != '_') return std::nullopt;
  std::string_view rest = name.substr(20, name.size() - 20 - ENDUNG.size());
  int nummer = 1;
  if (const auto strich = rest.find('-'); strich != std::string_view::npos) {
    const std::string_view zahl = rest.substr(strich + 1);
    if (!ziffern(zahl) || zahl.size() > 6 || zahl.front() == '0') return std::nullopt;
    nummer = std::stoi(std::string(zahl));
    if (nummer < 2) return std::nullopt;
    rest = rest.substr(0, strich);
  }
  if (rest.empty() ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return std::nullopt;
  return Schluessel{std::string(zeit), nummer, std::string(name)};
}

std::vector<std::string> namen_in(const fs::path& ordner) {
  std::vector<std::string> namen;
  std::error_code ec;
  for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
    std::error_code typ;
    if (it->symlink_status(typ).type() == fs::file_type::regular)
      namen.push_back(it->path().filename().string());
  }
  return namen;
}

}  // namespace

std::string_view modus_name(Modus m) {
  switch (m) {
    case Modus::Installieren:
      return "installieren";
    case Modus::Reparieren:
      return "reparieren";
    case Modus::Probelauf:
      return "probelauf";
  }
  return "unbekannt";
}

std::string protokoll_name(const plattform::Ortszeit& t, std::string_view modus, int nummer) {
  std::string name = datum(t) + "_" + zwei(t.stunde) + "-" + zwei(t.minute) + "-" +
                     zwei(t.sekunde) + "_" + std::string(modus);
  if (nummer > 1) name += "-" + std::to_string(nummer);
  return name + ".log";
}

std::vector<std::string> alte_protokolle(const std::vector<std::string>& namen,
                                         std::size_t behalten, std::string_view eigenes) {
  // A day covers every change of time zone and summer time between two runs.
  constexpr long long SPIELRAUM = 24 * 3600;
  const auto eigener = schluessel(eigenes);
  std::vector<Schluessel> logs;
  for (const auto& n : namen) {
    if (n == eigenes) continue;
    if (auto s = schluessel(n)) {
      s->voraus = eigener && sekunden_von(s->sekunde) > sekunden_von(eigener->sekunde) + SPIELRAUM;
      logs.push_back(std::move(*s));
    }
  }
  if (eigener && behalten > 0) --behalten;
  std::sort(logs.begin(), logs.end());
  std::vector<std::string> weg;
  for (std::size_t i = 0; i + behalten < logs.size(); ++i) weg.push_back(logs[i].name);
  return weg;
}

ProtokollDatei::ProtokollDatei(const std::optional<fs::path>& ordner, const LaufKopf& kopf)
    : beginn_(std::chrono::steady_clock::now()) {
  const auto jetzt = plattform::ortszeit(std::chrono::system_clock::now());
  if (ordner) {
    std::error_code ec;
    fs::create_directories(*ordner, ec);
    std::vector<std::string> namen;
    if (!ec) {
      // A second log of the same second gets the next number, so that the order stays known.
      const std::string sekunde = protokoll_name(jetzt, kopf.modus).substr(0, 19);
      int nummer = 1;
      namen = namen_in(*ordner);
      for (const auto& n : namen) {
        if (auto s = schluessel(n); s && s->sekunde == sekunde)
          nummer = std::max(nummer, s->nummer + 1);
      }
      auto neu = plattform::einmalig_anlegen(
          [&](int versuch) {
            return *ordner / protokoll_name(jetzt, kopf.modus, nummer + versuch);
          },
          plattform::Eintrag::Datei, 0644);
      if (neu) {
        fd_ = std::move(neu->fd);
        datei_ = neu->pfad;
      }
    }
    if (fd_) {
      for (const auto& n :
           alte_protokolle(namen, PROTOKOLLE_BEHALTEN, datei_->filename().string())) {
        std::error_code weg;
        fs::remove(*ordner / n, weg);
      }
    }
  }
  schreiben("beginn", zeitpunkt(jetzt));
  schreiben("programm", "Vilm-Tronk-Installer " + std::string(PROGRAMM_VERSION));
  schreiben("system", std::string(plattform::SYSTEM_NAME) + " " +
                          std::string(plattform::ARCHITEKTUR) + " (" +
                          plattform::system_beschreibung() + ")");
  schreiben("aufruf", kopf.aufruf);
  schreiben("modus", kopf.modus);
  schreiben("minecraft", kopf.minecraft_ordner ? anzeige(*kopf.minecraft_ordner) : "(keiner)");
  schreiben("launcher", kopf.launcher_pruefen ? "wird geprüft" : "wird nicht geprüft");
  abschluss_ = std::make_unique<plattform::Abschluss>(
      [this](std::string_view grund) { abschliessen(grund); });
}

ProtokollDatei::~ProtokollDatei() {
  abschluss_.reset();  // waits while the closing side writes the end
  std::lock_guard halten(sperre_);
  if (!abgeschlossen_) ende_gesperrt();
  (void)fd_.schliessen();
}

void ProtokollDatei::ende_gesperrt() {
  const auto dauer = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - beginn_)
                         .count();
  char sekunden[32];
  std::snprintf(sekunden, sizeof sekunden, "%.1f", static_cast<double>(dauer) / 1000.0);
  schreiben_gesperrt("ende", zeitpunkt(plattform::ortszeit(std::chrono::system_clock::now())) +
                                 " (nach " + sekunden + " s)");
  abgeschlossen_ = true;
}

void ProtokollDatei::abschliessen(std::string_view grund) {
  try {
    std::lock_guard halten(sperre_);
    if (abgeschlossen_) return;
    if (!ergebnis_da_) {
      schreiben_gesperrt("ergebnis", "abgebrochen");
      schreiben_gesperrt("abbruch", grund);
    }
    ende_gesperrt();
  } catch (...) {
    // As any other entry: the log never stops the program.
  }
}

void ProtokollDatei::eintragen(std::string_view art, std::string_view text) {
  try {
    schreiben(art, text);
  } catch (...) {
    // A line that cannot even be formed is dropped like one that cannot be written.
  }
}

void ProtokollDatei::schreiben(std::string_view art, std::string_view text) {
  std::lock_guard halten(sperre_);
  schreiben_gesperrt(art, text);
}

void ProtokollDatei::schreiben_gesperrt(std::string_view art, std::string_view text) {
  // Nothing after the end line: a run still going while the program ends adds nothing.
  if (!fd_ || abgeschlossen_) return;
  if (art == "ergebnis") ergebnis_da_ = true;
  const std::string zeit = uhrzeit(plattform::ortszeit(std::chrono::system_clock::now()));
  std::string vorne = zeit + " " + std::string(art);
  if (art.size() < ART_BREITE) vorne.append(ART_BREITE - art.size(), ' ');
  vorne += ' ';
  // Each line of the text is one log line; all of it goes out in one write. Control characters
  // of foreign text are written visibly, so that reading the log in a terminal is safe.
  std::string block;
  std::string_view rest = text;
  do {
    const auto lf = rest.find('\n');
    std::string_view zeile = rest.substr(0, lf);
    if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
    block += vorne;
    block += sichtbar(zeile);
    block += '\n';
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  } while (!rest.empty());
  // Full disk or gone: the run goes on without its log.
  if (!plattform::alles_schreiben(fd_.get(), block)) (void)fd_.schliessen();
}

void ergebnis_eintragen(Protokoll& p, const Resultat<void>& r) {
  if (!r && plattform::programm_endet()) {
    p.eintragen("ergebnis", "abgebrochen");
    p.eintragen("abbruch", plattform::ende_grund());
    // One line: a longer technik (the installer's output) stands in the log already.
    const auto& technik = r.error().technik;
    const auto zeilen = std::count(technik.begin(), technik.end(), '\n');
    p.eintragen("folgefehler", r.error().titel + " – " + technik.substr(0, technik.find('\n')) +
                                   (zeilen ? " (+" + std::to_string(zeilen) + " Zeilen)" : ""));
    return;
  }
  if (r) {
    p.eintragen("ergebnis", "ok");
    return;
  }
  p.eintragen("ergebnis", "Fehler");
  p.eintragen("fehler.titel", r.error().titel);
  p.eintragen("fehler.text", r.error().text);
  p.eintragen("fehler.technik", r.error().technik);
}

void ergebnis_eintragen(Protokoll& p, const Resultat<Ergebnis>& r) {
  if (!r) {
    ergebnis_eintragen(p, Resultat<void>(fehlschlag(r.error())));
    return;
  }
  p.eintragen("ergebnis", "ok");
  p.eintragen("ergebnis", json_kompakt(als_json(*r)));
}

}  // namespace vilm
