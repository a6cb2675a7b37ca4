// The game folder's files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/konfiguration.hpp"
#include "grundlage/protokoll.hpp"

namespace vilm {

namespace fs = std::filesystem;

// Creates `mods` and whatever folder above it is missing, each new one owned like the folder it is
// in. A link in the place of `mods` is refused: nothing in the game folder is followed elsewhere.
Resultat<void> mods_ordner_anlegen(const fs::path& mods);
// Old AutoModpack jars out, the verified download in through a part file and a rename.
Resultat<void> automodpack_platzieren(const fs::path& download, const fs::path& mods_ordner);
// The game folder's files are written like every other file, and a link in their place is never
// followed: options.txt counts as there when anything has its name (a dangling link too), LIES
// MICH.txt and servers.dat replace a link by the file.
Resultat<void> options_schreiben(const fs::path& spielordner,
                                 Protokoll& protokoll = kein_protokoll());
Resultat<void> lies_mich_schreiben(const fs::path& spielordner, const Konfiguration& k);
// Merges the servers into servers.dat. A file that is there but cannot be read or used is set
// aside first, under the first free name of servers.dat.unlesbar, servers.dat.unlesbar-2, … (an
// older one is never replaced); when that fails, nothing is written.
Resultat<void> server_liste_schreiben(const fs::path& spielordner,
                                      const std::vector<ServerEintrag>& server,
                                      std::string_view icon_base64,
                                      Protokoll& protokoll = kein_protokoll());
// The bytes of "LIES MICH.txt": UTF-8, CR LF after every line.
std::string lies_mich_text(const Konfiguration& k);

}  // namespace vilm
