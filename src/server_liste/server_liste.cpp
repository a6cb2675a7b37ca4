#include "server_liste/server_liste.hpp"

#include <utility>

#include "grundlage/utf8.hpp"
#include "nbt/nbt.hpp"

namespace vilm {

namespace {

bool gleiche_adresse(std::string_view a, std::string_view b) {
  return ascii_klein(ohne_leerraum(a)) == ascii_klein(ohne_leerraum(b));
}

bool schon_da(const std::vector<nbt::Tag>& alte, std::string_view adresse) {
  for (const nbt::Tag& t : alte) {
    const nbt::Tag* ip = nbt::get(t, "ip");
    if (!ip) continue;
    const auto* text = std::get_if<std::string>(&ip->wert);
    if (text && gleiche_adresse(*text, adresse)) return true;
  }
  return false;
}

nbt::Tag neuer_eintrag(const ServerEintrag& e, std::string_view icon) {
  nbt::Compound c;
  c.eintraege.push_back({"name", {e.name}});
  c.eintraege.push_back({"ip", {e.adresse}});
  c.eintraege.push_back({"hidden", {std::int8_t{0}}});
  c.eintraege.push_back({"icon", {std::string(icon)}});
  return {std::move(c)};
}

}  // namespace

Resultat<std::vector<std::uint8_t>, std::string> server_liste_aktualisieren(
    std::optional<std::span<const std::uint8_t>> vorhanden,
    const std::vector<ServerEintrag>& eintraege, std::string_view icon_base64) {
  nbt::Wurzel wurzel;
  if (vorhanden && !vorhanden->empty()) {
    VILM_HOLEN(wurzel, nbt::lesen(*vorhanden));
  }

  nbt::Tag* servers = nbt::get(wurzel.wert, "servers");
  if (!servers) {
    nbt::Liste leer;
    leer.element_typ = static_cast<std::uint8_t>(nbt::Typ::Compound);
    wurzel.wert.eintraege.push_back({"servers", {std::move(leer)}});
    servers = &wurzel.wert.eintraege.back().wert;
  }
  auto* liste = std::get_if<nbt::Liste>(&servers->wert);
  if (!liste) return fehlschlag(std::string("„servers“ ist keine Liste"));

  // Judged against the list as it was, so two configured entries never hide each other.
  std::vector<nbt::Tag> neu;
  for (const ServerEintrag& e : eintraege)
    if (!schon_da(liste->elemente, e.adresse)) neu.push_back(neuer_eintrag(e, icon_base64));
  liste->elemente.insert(liste->elemente.begin(), std::make_move_iterator(neu.begin()),
                         std::make_move_iterator(neu.end()));

  return nbt::schreiben(wurzel.name, wurzel.wert);
}

Resultat<std::vector<ServerZeile>, std::string> server_liste_lesen(
    std::span<const std::uint8_t> bytes) {
  VILM_HOLEN(const nbt::Wurzel wurzel, nbt::lesen(bytes));
  std::vector<ServerZeile> zeilen;
  const nbt::Tag* servers = nbt::get(wurzel.wert, "servers");
  const auto* liste = servers ? std::get_if<nbt::Liste>(&servers->wert) : nullptr;
  if (!liste) return zeilen;
  auto text_von = [](const nbt::Tag& element, std::string_view name) -> std::string {
    const nbt::Tag* t = nbt::get(element, name);
    const auto* s = t ? std::get_if<std::string>(&t->wert) : nullptr;
    return s ? *s : std::string();
  };
  for (const auto& element : liste->elemente)
    zeilen.push_back({text_von(element, "name"), text_von(element, "ip")});
  return zeilen;
}

}  // namespace vilm
