#include "profile/schnappschuss.hpp"

#include <string>
#include <vector>

#include "grundlage/utf8.hpp"
#include "plattform/atomar.hpp"
#include "profile/sicherung.hpp"

namespace vilm::profil {

namespace {

bool nennt_version(const Dokument& profil, std::string_view versions_id) {
  if (!profil.is_object()) return false;
  auto it = profil.find("lastVersionId");
  return it != profil.end() && it->is_string() && it->get_ref<const std::string&>() == versions_id;
}

}  // namespace

std::optional<Dokument> profiles_merken(const Dokument& doc) {
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("profiles");
  if (it == doc.end()) return std::nullopt;
  return *it;
}

bool installer_zuruecknehmen(Dokument& doc, const std::optional<Dokument>& vorher,
                             std::string_view versions_id) {
  if (!doc.is_object()) return false;
  auto profile = doc.find("profiles");
  if (profile == doc.end() || !profile->is_object()) return false;
  const Dokument* alt = vorher && vorher->is_object() ? &*vorher : nullptr;

  // Whatever names the version now may be the installer's work, also on a profile that named it
  // already (a player's own NeoForge profile): that one comes back whole, as it stood.
  bool geaendert = false;
  std::vector<std::string> weg;
  for (auto it = profile->begin(); it != profile->end(); ++it) {
    if (!nennt_version(it.value(), versions_id)) continue;
    const auto war = alt ? alt->find(it.key()) : Dokument::const_iterator{};
    if (!alt || war == alt->end()) {
      weg.push_back(it.key());
    } else if (it.value() != *war) {
      it.value() = *war;
      geaendert = true;
    }
  }
  for (const auto& schluessel : weg) profile->erase(schluessel);
  geaendert = geaendert || !weg.empty();

  if (!vorher && profile->empty()) {
    doc.erase("profiles");
    geaendert = true;
  }
  return geaendert;
}

Resultat<std::vector<Schnappschuss>> schnappschuesse_nehmen(const std::vector<fs::path>& dateien,
                                                            Protokoll& protokoll) {
  std::vector<Schnappschuss> schnappschuesse;
  for (const auto& datei : dateien) {
    auto doc = lesen(datei);
    if (!doc) return fehlschlag(doc.error());
    if (auto s = sichern(datei, protokoll); !s) return fehlschlag(s.error());
    schnappschuesse.push_back({datei, profiles_merken(*doc)});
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
    if (auto w = plattform::atomar_schreiben(s.datei, als_json(*doc)); !w)
      return fehlschlag(w.error());
    protokoll.eintragen(
        "profil_datei",
        anzeige(s.datei) + ": Profil des Installers zurückgenommen (" + std::string(wann) + ")");
    if (geschrieben) geschrieben->push_back(s.datei);
  }
  return ok();
}

std::optional<std::string> ruecknahme_als_text(const Ruecknahme& r) {
  if (!utf8_gueltig(r.minecraft_ordner.native())) return std::nullopt;
  Dokument doc = Dokument::object();
  doc["minecraft_ordner"] = r.minecraft_ordner.native();
  if (r.gruppe) doc["gruppe"] = *r.gruppe;
  Dokument dateien = Dokument::array();
  for (const auto& s : r.schnappschuesse) {
    if (!utf8_gueltig(s.datei.native())) return std::nullopt;
    Dokument d = Dokument::object();
    d["datei"] = s.datei.native();
    if (s.profiles) d["profiles"] = *s.profiles;
    dateien.push_back(std::move(d));
  }
  doc["dateien"] = std::move(dateien);
  return als_json(doc);
}

std::optional<Ruecknahme> ruecknahme_lesen(std::string_view text) {
  auto doc = pruefen(text);
  if (!doc) return std::nullopt;
  const auto text_von = [](const Dokument& o, const char* name) -> const std::string* {
    auto it = o.find(name);
    return it != o.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  Ruecknahme r;
  const std::string* ordner = text_von(*doc, "minecraft_ordner");
  auto dateien = doc->find("dateien");
  if (!ordner || dateien == doc->end() || !dateien->is_array()) return std::nullopt;
  r.minecraft_ordner = *ordner;
  if (auto g = doc->find("gruppe"); g != doc->end()) {
    if (!g->is_number_integer() || g->get<long>() <= 0) return std::nullopt;
    r.gruppe = g->get<long>();
  }
  for (const auto& d : *dateien) {
    if (!d.is_object()) return std::nullopt;
    const std::string* datei = text_von(d, "datei");
    if (!datei) return std::nullopt;
    Schnappschuss s{*datei, std::nullopt};
    if (auto p = d.find("profiles"); p != d.end()) {
      if (!p->is_object()) return std::nullopt;
      s.profiles = *p;
    }
    r.schnappschuesse.push_back(std::move(s));
  }
  return r;
}

}  // namespace vilm::profil
