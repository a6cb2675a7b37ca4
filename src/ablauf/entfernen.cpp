#include "ablauf/entfernen.hpp"

#include "grundlage/utf8.hpp"
#include "launcher/orte.hpp"
#include "plattform/atomar.hpp"
#include "profile/profil_datei.hpp"
#include "profile/sicherung.hpp"

namespace vilm {

Resultat<void> entfernen(const std::filesystem::path& minecraft_ordner, bool launcher_pruefen,
                         Protokoll& protokoll) {
  if (launcher_pruefen && launcher_laeuft_pruefen()) return fehlschlag(fehler::launcher_offen());

  for (const auto& datei : profil_dateien_finden(minecraft_ordner)) {
    auto doc = profil::lesen(datei);
    if (!doc) return fehlschlag(doc.error());
    // A file without our profile is neither backed up nor rewritten.
    if (!profil::austragen(*doc)) {
      protokoll.eintragen("profil_datei", anzeige(datei) + ": kein Vilm-Tronk-Profil darin");
      continue;
    }
    if (auto s = sichern(datei); !s) return s;
    if (auto w = plattform::atomar_schreiben(datei, profil::als_json(*doc)); !w) return w;
    protokoll.eintragen("profil_datei", anzeige(datei) + ": Profil ausgetragen");
  }

  const auto spielordner = spielordner_von(minecraft_ordner);
  std::error_code ec;
  if (fs::is_directory(spielordner, ec)) {
    fs::remove_all(spielordner, ec);
    if (ec) return fehlschlag(plattform::DateiFehler{spielordner, ec}.als_fehler());
    protokoll.eintragen("spielordner", anzeige(spielordner) + ": gelöscht");
  } else {
    protokoll.eintragen("spielordner", anzeige(spielordner) + ": nicht da");
  }
  return ok();
}

}  // namespace vilm
