#include "profile/schnappschuss.hpp"

#include <string>
#include <vector>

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

Resultat<std::vector<Schnappschuss>> schnappschuesse_nehmen(const std::vector<fs::path>& dateien) {
  std::vector<Schnappschuss> schnappschuesse;
  for (const auto& datei : dateien) {
    auto doc = lesen(datei);
    if (!doc) return fehlschlag(doc.error());
    if (auto s = sichern(datei); !s) return fehlschlag(s.error());
    schnappschuesse.push_back({datei, profiles_merken(*doc)});
  }
  return schnappschuesse;
}

Resultat<void> zurueckschreiben(const std::vector<Schnappschuss>& schnappschuesse,
                                std::string_view versions_id) {
  for (const auto& s : schnappschuesse) {
    auto doc = lesen(s.datei);
    if (!doc) continue;
    if (!installer_zuruecknehmen(*doc, s.profiles, versions_id)) continue;
    if (auto w = plattform::atomar_schreiben(s.datei, als_json(*doc)); !w)
      return fehlschlag(w.error());
  }
  return ok();
}

}  // namespace vilm::profil
