#include "server_liste/server_liste.hpp"

#include <utility>

#include "nbt/nbt.hpp"

namespace vilm {

namespace {

// Length of a Unicode white space character at the start of `s`, 0 when there is none.
std::size_t leerraum_vorne(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (s.size() >= 2 && b0 == 0xC2) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 == 0x85 || b1 == 0xA0) return 2;  // NEL, NBSP
  }
  if (s.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    const auto b2 = static_cast<unsigned char>(s[2]);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80 &&
        ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
      return 3;                                            // U+2000..200A, 2028, 2029, 202F
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  }
  return 0;
}

std::size_t leerraum_hinten(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (leerraum_vorne(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view getrimmt(std::string_view s) {
  while (std::size_t n = leerraum_vorne(s)) s.remove_prefix(n);
  while (std::size_t n = leerraum_hinten(s)) s.remove_suffix(n);
  return s;
}

char klein(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool gleiche_adresse(std::string_view a, std::string_view b) {
  a = getrimmt(a);
  b = getrimmt(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (klein(a[i]) != klein(b[i])) return false;
  return true;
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
    auto gelesen = nbt::lesen(*vorhanden);
    if (!gelesen) return fehlschlag(std::move(gelesen.error()));
    wurzel = std::move(*gelesen);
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

}  // namespace vilm
