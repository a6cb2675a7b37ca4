#include "profile/unser_profil.hpp"

#include <utility>

#include "grundlage/konstanten.hpp"
#include "plattform/atomar.hpp"
#include "profile/sicherung.hpp"

namespace vilm::profil {

namespace {

// Read, changed, and only when `aendern` did change it (true), backed up and written in one
// step. True when written.
template <class F>
Resultat<bool> datei_aendern(const fs::path& datei, Protokoll& protokoll, F&& aendern) {
  VILM_HOLEN(Dokument doc, lesen(datei));
  if (!aendern(doc)) return false;
  VILM_PRUEFEN(sichern(datei, protokoll));
  VILM_PRUEFEN(plattform::atomar_schreiben(datei, als_json(doc)));
  return true;
}

}  // namespace

Resultat<void> ueberall_eintragen(const std::vector<fs::path>& dateien, const ProfilWerte& werte,
                                  Protokoll& protokoll) {
  for (const auto& datei : dateien) {
    VILM_PRUEFEN(datei_aendern(datei, protokoll, [&](Dokument& doc) {
      eintragen(doc, werte);
      return true;
    }));
  }
  return ok();
}

Resultat<bool> austragen_aus(const fs::path& datei, Protokoll& protokoll) {
  return datei_aendern(datei, protokoll, [](Dokument& doc) { return austragen(doc); });
}

bool eingetragen_in(const fs::path& datei) {
  auto doc = lesen(datei);
  if (!doc) return false;
  const Dokument* profile = doc->finden("profiles");
  return profile && profile->finden(PROFIL_SCHLUESSEL);
}

Resultat<Auszug, std::string> auszug(std::string_view text) {
  VILM_HOLEN(const Dokument doc, pruefen(text));
  Auszug a;
  a.stelle = "profiles." + std::string(PROFIL_SCHLUESSEL);
  Dokument kopie;  // null when the profile is missing
  if (const Dokument* p = doc.finden("profiles"); p && p->ist_objekt()) {
    if (const Dokument* v = p->finden(PROFIL_SCHLUESSEL)) kopie = *v;
    a.weitere = p->groesse() > 0 ? p->groesse() - 1 : 0;
  }
  // The icon is a whole PNG in Base64: its start and its length say enough.
  if (Dokument* icon = kopie.finden("icon"); icon && icon->text()) {
    const std::string& voll = *icon->text();
    *icon = voll.substr(0, 40) + "… (" + std::to_string(voll.size()) + " Zeichen)";
  }
  a.json = als_json(kopie);
  if (!a.json.empty() && a.json.back() == '\n') a.json.pop_back();
  return a;
}

}  // namespace vilm::profil
