// Drives the install run through the library, as the window's command does: prints every
// progress record as JSON (anteil included), then the Ergebnis or the Fehler as JSON.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "ablauf/einrichten.hpp"
#include "programm/testbau.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Aufruf: e2e_bibliothek installieren|reparieren|probelauf <Minecraft-Ordner>\n";
    return 2;
  }
  const std::string m = argv[1];
  vilm::Modus modus = m == "reparieren"  ? vilm::Modus::Reparieren
                      : m == "probelauf" ? vilm::Modus::Probelauf
                                         : vilm::Modus::Installieren;
  auto k = vilm::testbau_konfiguration();
  if (!k) {
    std::cerr << k.error() << "\n";
    return 64;
  }
  std::mutex sperre;
  auto e = vilm::einrichten(*k, argv[2], false, modus, [&](const vilm::Fortschritt& f) {
    std::lock_guard<std::mutex> halten(sperre);
    std::cout << vilm::als_json_text(f) << "\n";
  });
  if (!e) {
    std::cout << "FEHLER " << vilm::als_json(e.error()).dump() << "\n";
    return 1;
  }
  std::cout << "ERGEBNIS " << vilm::als_json(*e).dump() << "\n";
  return 0;
}
