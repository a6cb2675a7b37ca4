#include "befehle/seitenformen.hpp"

#include <cmath>

#include "grundlage/utf8.hpp"

namespace vilm {

nlohmann::ordered_json als_json(const Fehler& f) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["titel"] = f.titel;
  j["text"] = f.text;
  j["technik"] = f.technik;
  return j;
}

std::string als_json_text(const Fortschritt& f) {
  // Strings through the JSON library for escaping; the number by hand for the shortest form.
  std::string s = "{\"schritt\":";
  s += json_zeichenkette(name(f.schritt));
  s += ",\"zustand\":";
  s += json_zeichenkette(name(f.zustand));
  s += ",\"text\":";
  s += json_zeichenkette(f.text);
  s += ",\"anteil\":";
  if (f.anteil && std::isfinite(*f.anteil)) {
    s += zahl_text(*f.anteil);
  } else {
    s += "null";
  }
  s += '}';
  return s;
}

}  // namespace vilm
