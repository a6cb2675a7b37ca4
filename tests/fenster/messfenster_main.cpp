// The real page in the real window, with a measuring script beside it: fenster-messfenster.
// Prints "STAND <view>" as it goes, the measurements as "MESSUNG {…}", "KLICK x y" when the page
// wants a real mouse click there (page pixels), and "BERICHT {…}" before it ends.
#include <iostream>
#include <string>
#include <vector>

#include "befehle/bruecke.hpp"
#include "fenster/huelle.hpp"

namespace vilm {
std::span<const EingebetteteDatei> seiten_dateien();
std::span<const EingebetteteDatei> mess_dateien();
}  // namespace vilm

int main() {
  using namespace vilm;
  auto h = huelle_laden();
  if (!h) {
    start_gescheitert(HUELLEN_NAME, h.error());
    return 1;
  }
  // The measuring files first: their index.html is the page's own plus the script.
  std::vector<EingebetteteDatei> dateien(mess_dateien().begin(), mess_dateien().end());
  dateien.insert(dateien.end(), seiten_dateien().begin(), seiten_dateien().end());
  FensterEinstellungen e;
  e.titel = "Vilm-Tronk";
  Fensterkern kern(**h, dateien, std::string(SEITEN_CSP));
  std::string zustand = R"({"system":"linux","minecraft_ordner":"/home/kim/.minecraft",
    "launcher_gefunden":true,"profil_dateien":[],"installiert":false,"neoforge_vorhanden":false,
    "spielordner":null,"launcher_laeuft":false,"speicher":{"gesamt_gb":8,"xmx_gb":4,"hinweis":null},
    "nachladen_mb":150,"version":"1.0.0","minecraft_version":"1.21.1",
    "neoforge_version":"21.1.226","ordner_belegt":false})";
  return kern.betreiben(e, [&](std::uint64_t ruf, const std::string& b, const nlohmann::json& a) {
    if (b == "zustand") {
      kern.antworten(ruf, {true, zustand});
    } else if (b == "zustand_setzen") {
      zustand = a.dump();
      kern.antworten(ruf, {true, "null"});
    } else if (b == "stand") {
      std::cout << "STAND " << a.value("ansicht", "") << std::endl;
      kern.antworten(ruf, {true, "null"});
    } else if (b == "messung") {
      std::cout << "MESSUNG " << a.dump() << std::endl;
      kern.antworten(ruf, {true, "null"});
    } else if (b == "klick") {
      std::cout << "KLICK " << a.value("x", 0.0) << " " << a.value("y", 0.0) << std::endl;
      kern.antworten(ruf, {true, "null"});
    } else if (b == "bericht") {
      std::cout << "BERICHT " << a.dump() << std::endl;
      kern.beenden(0);
      kern.antworten(ruf, {true, "null"});
    } else {
      kern.antworten(ruf, {false, nlohmann::json(unbekannter_befehl(b)).dump()});
    }
  });
}
