// The game folder's files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/konfiguration.hpp"

namespace vilm {

namespace fs = std::filesystem;

// Old AutoModpack jars out, the verified download in through a part file and a rename.
Resultat<void> automodpack_platzieren(const fs::path& download, const fs::path& mods_ordner);
Resultat<void> options_schreiben(const fs::path& spielordner);
Resultat<void> lies_mich_schreiben(const fs::path& spielordner, const Konfiguration& k);
// Merges the servers into servers.dat. A file that is there but cannot be read or used is set
// aside as servers.dat.unlesbar first; when that fails, nothing is written.
Resultat<void> server_liste_schreiben(const fs::path& spielordner,
                                      const std::vector<ServerEintrag>& server,
                                      std::string_view icon_base64);
// The bytes of "LIES MICH.txt": UTF-8, CR LF after every line.
std::string lies_mich_text(const Konfiguration& k);

}  // namespace vilm
