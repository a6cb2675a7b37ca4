#include "profile/sicherung.hpp"

#include <string>
#include <system_error>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "plattform/atomar.hpp"

namespace vilm {

namespace fs = std::filesystem;

namespace {

// A backup appears only whole and on disk: the first one is never made again, so a copy cut short
// by a crash or a power cut must not take its name.
std::error_code ganz_kopieren(const fs::path& quelle, const fs::path& ziel) {
  auto r = plattform::atomar_kopieren(quelle, ziel);
  return r ? std::error_code() : r.error().ec;
}

// "Exists" in the sense of: its metadata can be read (a dangling link does not count).
bool vorhanden(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec)) && !ec;
}

}  // namespace

Resultat<void> sichern(const fs::path& datei, Protokoll& protokoll) {
  std::string name = datei.filename().native();
  if (name.empty() || utf8_fehlerstelle(name)) name = std::string(PROFIL_DATEI);
  const fs::path ordner = datei.parent_path();

  const fs::path erste = ordner / (name + ".vor-vilm-tronk");
  std::error_code ec;
  if (!vorhanden(erste)) {
    ec = ganz_kopieren(datei, erste);
    if (ec) return fehlschlag(plattform::DateiFehler{erste, ec}.als_fehler("Sicherung "));
    protokoll.eintragen("sicherung", anzeige(erste) + ": angelegt (Stand vor der ersten Änderung)");
  }

  const fs::path letzte = ordner / (name + ".vilm-tronk.bak");
  ec = ganz_kopieren(datei, letzte);
  if (ec) return fehlschlag(plattform::DateiFehler{letzte, ec}.als_fehler("Sicherung "));
  protokoll.eintragen("sicherung", anzeige(letzte) + ": angelegt");
  return ok();
}

}  // namespace vilm
