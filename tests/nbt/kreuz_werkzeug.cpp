// Our side of the cross-check with prismarine-nbt:
//   beispiel <aus>        writes a tree that touches every type
//   json <datei>          prints a file as neutral JSON (the node script builds the same form)
//   zurueck <ein> <aus>   reads and writes again
//   server <ein|-> <aus>  merges the two test servers into a file ("-": none)
#include <bit>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nbt/nbt.hpp"
#include "server_liste/server_liste.hpp"

namespace {

using namespace vilm;
using nbt::Compound;
using nbt::Liste;
using nbt::Tag;
using json = nlohmann::ordered_json;

std::optional<std::vector<std::uint8_t>> datei_lesen(const std::string& pfad) {
  std::ifstream ein(pfad, std::ios::binary);
  if (!ein) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(ein), {});
}

bool datei_schreiben(const std::string& pfad, const std::vector<std::uint8_t>& b) {
  std::ofstream aus(pfad, std::ios::binary);
  aus.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(aus);
}

std::string bits(std::uint64_t wert, int stellen) {
  static const char* ziffern = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(stellen), '0');
  for (int i = stellen - 1; i >= 0; --i, wert >>= 4)
    s[static_cast<std::size_t>(i)] = ziffern[wert & 15];
  return s;
}

json als_json(const Tag& t);

json wert_json(const Tag& t) {
  return std::visit(
      [](const auto& w) -> json {
        using T = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(w);
        } else if constexpr (std::is_same_v<T, float>) {
          return bits(std::bit_cast<std::uint32_t>(w), 8);
        } else if constexpr (std::is_same_v<T, double>) {
          return bits(std::bit_cast<std::uint64_t>(w), 16);
        } else if constexpr (std::is_integral_v<T>) {
          return static_cast<std::int64_t>(w);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return w;
        } else if constexpr (std::is_same_v<T, nbt::LongArray>) {
          json a = json::array();
          for (auto x : w) a.push_back(std::to_string(x));
          return a;
        } else if constexpr (std::is_same_v<T, Liste>) {
          json a = json::array();
          for (const Tag& e : w.elemente) a.push_back(als_json(e));
          return a;
        } else if constexpr (std::is_same_v<T, Compound>) {
          json a = json::array();
          for (const auto& e : w.eintraege) a.push_back(json::array({e.name, als_json(e.wert)}));
          return a;
        } else {
          json a = json::array();
          for (auto x : w) a.push_back(static_cast<std::int64_t>(x));
          return a;
        }
      },
      t.wert);
}

json als_json(const Tag& t) {
  json j;
  j["t"] = t.typ_id();
  if (const auto* l = std::get_if<Liste>(&t.wert)) {
    // The stored type only matters while the list is empty.
    j["e"] = l->elemente.empty() ? l->element_typ : l->elemente.front().typ_id();
  }
  j["v"] = wert_json(t);
  return j;
}

Tag liste(std::uint8_t typ, std::vector<Tag> elemente) {
  Liste l;
  l.element_typ = typ;
  l.elemente = std::move(elemente);
  return {std::move(l)};
}

Compound beispiel() {
  using L = std::numeric_limits<std::int64_t>;
  Compound c;
  auto rein = [&c](std::string name, Tag t) {
    c.eintraege.push_back({std::move(name), std::move(t)});
  };
  rein("byte_min", {std::int8_t{-128}});
  rein("byte_max", {std::int8_t{127}});
  rein("short", {std::int16_t{-32768}});
  rein("int", {std::numeric_limits<std::int32_t>::min()});
  rein("long_min", {L::min()});
  rein("long_max", {L::max()});
  rein("long_klein", {std::int64_t{-2}});
  rein("float", {1.5f});
  rein("float_null", {-0.0f});
  rein("float_klein", {std::bit_cast<float>(std::uint32_t{1})});
  rein("float_unendlich", {std::numeric_limits<float>::infinity()});
  rein("double", {3.141592653589793});
  rein("double_klein", {std::bit_cast<double>(std::uint64_t{1})});
  rein("double_minus_unendlich", {-std::numeric_limits<double>::infinity()});
  rein("bytes", {nbt::ByteArray{-128, -1, 0, 1, 127}});
  rein("bytes_leer", {nbt::ByteArray{}});
  rein("ints", {nbt::IntArray{std::numeric_limits<std::int32_t>::min(), -1, 0, 1,
                              std::numeric_limits<std::int32_t>::max()}});
  rein("longs", {nbt::LongArray{L::min(), -1, 0, 4294967296, L::max()}});
  rein("longs_leer", {nbt::LongArray{}});
  rein("text_leer", {std::string()});
  rein("text", {std::string("Grüße – „Vilm-Tronk“ … ½ € 中文 \x7F \xC2\x80 \xEF\xBF\xBF")});
  rein("text_lang", {std::string(65535, 'x')});
  rein("Umlaut-Name ä ö ü ß", {std::int8_t{1}});
  rein("", {std::string("leerer Name")});
  rein("leere_liste_end", liste(0, {}));
  rein("leere_liste_text", liste(8, {}));
  rein("leere_liste_compound", liste(10, {}));
  rein("liste_bytes", liste(1, {{std::int8_t{1}}, {std::int8_t{-1}}}));
  rein("liste_texte", liste(8, {{std::string("a")}, {std::string("ä")}, {std::string()}}));
  rein("liste_doubles", liste(6, {{0.5}, {-2.25}}));
  rein("liste_listen", liste(9, {liste(3, {{std::int32_t{1}}, {std::int32_t{2}}}),
                                 liste(8, {{std::string("x")}}), liste(0, {})}));
  rein("liste_arrays", liste(11, {{nbt::IntArray{1, 2}}, {nbt::IntArray{}}}));
  rein("liste_longarrays", liste(12, {{nbt::LongArray{L::min()}}}));
  rein("liste_bytearrays", liste(7, {{nbt::ByteArray{5}}}));
  Compound a, b;
  a.eintraege.push_back({"name", {std::string("Server A")}});
  a.eintraege.push_back({"ip", {std::string("a.example:25565")}});
  a.eintraege.push_back({"hidden", {std::int8_t{0}}});
  b.eintraege.push_back({"ip", {std::string("b.example")}});
  rein("liste_compounds", liste(10, {{a}, {b}, {Compound{}}}));
  // A deep chain of compounds.
  Tag tief{Compound{}};
  for (int i = 0; i < 40; ++i) {
    Compound huelle;
    huelle.eintraege.push_back({"ebene", std::move(tief)});
    tief = Tag{std::move(huelle)};
  }
  rein("tief", std::move(tief));
  return c;
}

int abbruch(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "beispiel") {
    auto b = nbt::schreiben("Wurzel „ä“", beispiel());
    if (!b) return abbruch(b.error());
    return datei_schreiben(args[1], *b) ? 0 : abbruch("schreiben");
  }
  if (args.size() == 2 && args[0] == "json") {
    auto b = datei_lesen(args[1]);
    if (!b) return abbruch("lesen");
    auto w = nbt::lesen(*b);
    if (!w) return abbruch(w.error());
    json j;
    j["name"] = w->name;
    j["wert"] = als_json(Tag{w->wert});
    std::cout << j.dump() << "\n";
    return 0;
  }
  if (args.size() == 3 && args[0] == "zurueck") {
    auto b = datei_lesen(args[1]);
    if (!b) return abbruch("lesen");
    auto w = nbt::lesen(*b);
    if (!w) return abbruch(w.error());
    auto neu = nbt::schreiben(w->name, w->wert);
    if (!neu) return abbruch(neu.error());
    return datei_schreiben(args[2], *neu) ? 0 : abbruch("schreiben");
  }
  if (args.size() == 3 && args[0] == "server") {
    std::optional<std::vector<std::uint8_t>> alt;
    if (args[1] != "-") {
      alt = datei_lesen(args[1]);
      if (!alt) return abbruch("lesen");
    }
    const std::vector<ServerEintrag> eintraege = {{"Vilm-Tronk", "vilm-tronk.de"},
                                                  {"Vilm-Tronk (zuhause)", "192.168.178.42:25565"}};
    std::optional<std::span<const std::uint8_t>> ansicht;
    if (alt) ansicht = std::span<const std::uint8_t>(*alt);
    auto neu = server_liste_aktualisieren(ansicht, eintraege, "aWNvbg==");
    if (!neu) return abbruch(neu.error());
    return datei_schreiben(args[2], *neu) ? 0 : abbruch("schreiben");
  }
  return abbruch("Aufruf: kreuz_werkzeug beispiel|json|zurueck|server …");
}
