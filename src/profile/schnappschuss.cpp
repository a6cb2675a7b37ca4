#include "profile/schnappschuss.hpp"

#include <string>
#include <utility>
#include <vector>

#include "grundlage/utf8.hpp"
#include "plattform/atomar.hpp"
#include "profile/sicherung.hpp"

namespace vilm::profil {

namespace {

bool nennt_version(const Dokument& profil, std::string_view versions_id) {
  const Dokument* id = profil.finden("lastVersionId");
  return id && id->text() && *id->text() == versions_id;
}

}  // namespace

std::optional<Dokument> profiles_merken(const Dokument& doc) {
  const Dokument* profile = doc.finden("profiles");
  if (!profile) return std::nullopt;
  return *profile;
}

bool installer_zuruecknehmen(Dokument& doc, const std::optional<Dokument>& vorher,
                             std::string_view versions_id) {
  Dokument* profile = doc.finden("profiles");
  if (!profile || !profile->ist_objekt()) return false;
  const Dokument* alt = vorher && vorher->ist_objekt() ? &*vorher : nullptr;

  // Whatever names the version now may be the installer's work, also on a profile that named it
  // already (a player's own NeoForge profile): that one comes back whole, as it stood.
  std::vector<std::string> weg;
  std::vector<std::pair<std::string, const Dokument*>> zurueck;
  for (const auto& [name, wert] : profile->mitglieder()) {
    if (!nennt_version(wert, versions_id)) continue;
    const Dokument* war = alt ? alt->finden(name) : nullptr;
    if (!war)
      weg.push_back(name);
    else if (wert != *war)
      zurueck.emplace_back(name, war);
  }
  for (const auto& [name, war] : zurueck) profile->setzen(name, *war);
  for (const auto& name : weg) profile->entfernen(name);
  bool geaendert = !zurueck.empty() || !weg.empty();

  if (!vorher && profile->groesse() == 0) {
    doc.entfernen("profiles");
    geaendert = true;
  }
  return geaendert;
}

Resultat<std::vector<Schnappschuss>> schnappschuesse_nehmen(const std::vector<fs::path>& dateien,
                                                            Protokoll& protokoll) {
  std::vector<Schnappschuss> schnappschuesse;
  for (const auto& datei : dateien) {
    VILM_HOLEN(const Dokument doc, lesen(datei));
    VILM_PRUEFEN(sichern(datei, protokoll));
    schnappschuesse.push_back({datei, profiles_merken(doc)});
  }
  return schnappschuesse;
}

Resultat<void> zurueckschreiben(const std::vector<Schnappschuss>& schnappschuesse,
                                std::string_view versions_id, Protokoll& protokoll,
                                std::string_view wann, std::vector<fs::path>* geschrieben) {
  for (const auto& s : schnappschuesse) {
    auto doc = lesen(s.datei);
    if (!doc) continue;
    if (!installer_zuruecknehmen(*doc, s.profiles, versions_id)) continue;
    VILM_PRUEFEN(plattform::atomar_schreiben(s.datei, als_json(*doc)));
    protokoll.eintragen(
        "profil_datei",
        anzeige(s.datei) + ": Profil des Installers zurückgenommen (" + std::string(wann) + ")");
    if (geschrieben) geschrieben->push_back(s.datei);
  }
  return ok();
}

std::optional<std::string> ruecknahme_als_text(const Ruecknahme& r) {
  if (!utf8_gueltig(r.minecraft_ordner.native())) return std::nullopt;
  Dokument doc = Dokument::objekt();
  doc.setzen("minecraft_ordner", r.minecraft_ordner.native());
  if (r.gruppe) doc.setzen("gruppe", *r.gruppe);
  Dokument dateien = Dokument::feld();
  for (const auto& s : r.schnappschuesse) {
    if (!utf8_gueltig(s.datei.native())) return std::nullopt;
    Dokument d = Dokument::objekt();
    d.setzen("datei", s.datei.native());
    if (s.profiles) d.setzen("profiles", *s.profiles);
    dateien.anhaengen(std::move(d));
  }
  doc.setzen("dateien", std::move(dateien));
  return als_json(doc);
}

std::optional<Ruecknahme> ruecknahme_lesen(std::string_view text) {
  auto doc = pruefen(text);
  if (!doc) return std::nullopt;
  const auto text_von = [](const Dokument& o, const char* name) -> const std::string* {
    const Dokument* wert = o.finden(name);
    return wert ? wert->text() : nullptr;
  };
  Ruecknahme r;
  const std::string* ordner = text_von(*doc, "minecraft_ordner");
  const Dokument* dateien = doc->finden("dateien");
  if (!ordner || !dateien || !dateien->ist_feld()) return std::nullopt;
  r.minecraft_ordner = *ordner;
  if (const Dokument* g = doc->finden("gruppe")) {
    const auto gruppe = g->ganzzahl();
    if (!gruppe || *gruppe <= 0) return std::nullopt;
    r.gruppe = *gruppe;
  }
  for (const auto& d : dateien->elemente()) {
    if (!d.ist_objekt()) return std::nullopt;
    const std::string* datei = text_von(d, "datei");
    if (!datei) return std::nullopt;
    Schnappschuss s{*datei, std::nullopt};
    if (const Dokument* p = d.finden("profiles")) {
      if (!p->ist_objekt()) return std::nullopt;
      s.profiles = *p;
    }
    r.schnappschuesse.push_back(std::move(s));
  }
  return r;
}

}  // namespace vilm::profil
