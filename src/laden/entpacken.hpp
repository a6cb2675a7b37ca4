#pragma once

#include <filesystem>
#include <string>

#include "grundlage/fehler.hpp"
#include "plattform/abbruch.hpp"

namespace vilm {

struct EntpackFehler {
  enum class Art {
    Archiv,       // the archive is damaged or asks for something not allowed; or no target
    Datei,        // an entry could not be stored whole (disk full, no right): "{path}: {error}"
    Abgebrochen,  // the run was aborted; stopped between two pieces
  };
  Art art = Art::Archiv;
  std::string text;
};

// Unpacks a .zip, .tar.gz or .tgz completely into ziel; never writes outside it. Every write
// goes below a descriptor of ziel, so nothing is made again once ziel is gone. With `abbruch`,
// it stops between entries and between the pieces of one as soon as the run is aborted, and
// holds an Abbruch::Arbeit while it writes.
Resultat<void, EntpackFehler> entpacken(const std::filesystem::path& archiv,
                                        const std::filesystem::path& ziel,
                                        plattform::Abbruch* abbruch = nullptr);

}  // namespace vilm
