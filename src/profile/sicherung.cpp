#include "profile/sicherung.hpp"

#include <optional>
#include <string>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "plattform/atomar.hpp"

namespace vilm::profil {

namespace fs = std::filesystem;

namespace {

// A backup appears only whole and on disk: the first one is never made again, so a copy cut short
// by a crash or a power cut must not take its name. A failure names the file that failed: the
// profile file when it cannot be read, else the backup (its temp file is the backup in the
// making) or the folder.
std::optional<plattform::SystemFehler> ganz_kopieren(const fs::path& quelle, const fs::path& ziel) {
  auto r = plattform::atomar_kopieren(quelle, ziel);
  if (r) return std::nullopt;
  plattform::SystemFehler f = r.error();
  if (f.wo != quelle && f.wo != ziel.parent_path()) f.wo = ziel;
  return f;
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
  if (!vorhanden(erste)) {
    if (auto f = ganz_kopieren(datei, erste)) return fehlschlag(f->als_fehler("Sicherung "));
    protokoll.eintragen("sicherung", anzeige(erste) + ": angelegt (Stand vor der ersten Änderung)");
  }

  const fs::path letzte = ordner / (name + ".vilm-tronk.bak");
  if (auto f = ganz_kopieren(datei, letzte)) return fehlschlag(f->als_fehler("Sicherung "));
  protokoll.eintragen("sicherung", anzeige(letzte) + ": angelegt");
  return ok();
}

}  // namespace vilm::profil
