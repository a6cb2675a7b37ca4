#include "ablauf/entfernen.hpp"

#include "grundlage/utf8.hpp"
#include "launcher/orte.hpp"
#include "plattform/datei.hpp"
#include "profile/unser_profil.hpp"

namespace vilm {

Resultat<void> entfernen(const std::filesystem::path& minecraft_ordner, bool launcher_pruefen,
                         Protokoll& protokoll) {
  if (launcher_pruefen && launcher_laeuft_pruefen(protokoll))
    return fehlschlag(fehler::launcher_offen());

  for (const auto& datei : profil_dateien_finden(minecraft_ordner)) {
    // A file without our profile is neither backed up nor rewritten.
    VILM_HOLEN(const bool ausgetragen, profil::austragen_aus(datei, protokoll));
    protokoll.eintragen(
        "profil_datei",
        anzeige(datei) + (ausgetragen ? ": Profil ausgetragen" : ": kein Vilm-Tronk-Profil darin"));
  }

  const auto spielordner = spielordner_von(minecraft_ordner);
  std::error_code ec;
  if (fs::is_directory(spielordner, ec)) {
    fs::remove_all(spielordner, ec);
    if (ec) return fehlschlag(plattform::SystemFehler{spielordner, ec}.als_fehler());
    protokoll.eintragen("spielordner", anzeige(spielordner) + ": gelöscht");
  } else {
    protokoll.eintragen("spielordner", anzeige(spielordner) + ": nicht da");
  }
  return ok();
}

}  // namespace vilm
