#include "grundlage/fortschritt.hpp"

#include <charconv>

#include "grundlage/utf8.hpp"

namespace vilm {

std::string_view name(Schritt s) {
  switch (s) {
    case Schritt::Java:
      return "java";
    case Schritt::Neoforge:
      return "neoforge";
    case Schritt::Automodpack:
      return "automodpack";
    case Schritt::Profil:
      return "profil";
    case Schritt::Fertig:
      return "fertig";
  }
  return "";
}

std::optional<double> ladeanteil(std::uint64_t geladen, std::optional<std::uint64_t> gesamt,
                                 double bis) {
  if (!gesamt || *gesamt == 0) return std::nullopt;
  return bis * (static_cast<double>(geladen) / static_cast<double>(*gesamt));
}

std::string_view name(SchrittZustand z) {
  switch (z) {
    case SchrittZustand::Laeuft:
      return "laeuft";
    case SchrittZustand::Fertig:
      return "fertig";
    case SchrittZustand::Uebersprungen:
      return "uebersprungen";
  }
  return "";
}

std::string fortschritt_zeile(const Fortschritt& f) {
  return "[" + links_buendig(name(f.schritt), 11) + "] " + links_buendig(name(f.zustand), 13) +
         " " + f.text;
}

std::string zahl_text(double d) {
  char puffer[64];
  auto [ende, ec] = std::to_chars(puffer, puffer + sizeof puffer, d);
  if (ec != std::errc{}) return "null";
  return std::string(puffer, ende);
}

}  // namespace vilm
