// Linux: the shell is the module installed beside the program (build tree and package alike:
// bin/ and lib/<multiarch>/vilm-tronk/ under one folder), loaded only when the window opens.
#include "fenster/huelle.hpp"
#include "plattform/modul.hpp"

namespace vilm {

Resultat<std::unique_ptr<Huelle>, std::string> huelle_laden() {
  VILM_HOLEN(const std::filesystem::path programm,
             plattform::eigenes_programm().map_error(&plattform::SystemFehler::beschreibung));
  const auto datei = (programm.parent_path() / VILM_FENSTER_MODUL).lexically_normal();
  VILM_HOLEN(void* const erzeugen, plattform::modul_symbol(datei, "vilm_huelle_erzeugen"));
  auto* huelle = reinterpret_cast<Huelle* (*)()>(erzeugen)();
  if (!huelle) return fehlschlag(datei.string() + ": keine Hülle");
  return std::unique_ptr<Huelle>(huelle);
}

}  // namespace vilm
