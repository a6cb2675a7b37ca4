// Whole files replaced in one step: through a new temp sibling, synced, renamed.
#pragma once

#include <filesystem>
#include <string_view>

#include "grundlage/fehler.hpp"
#include "plattform/datei.hpp"

namespace vilm::plattform {

// Every temporary file of ours ends so; nothing else in the player's folders does.
inline constexpr std::string_view TEMP_ENDUNG = ".vilm-tronk.tmp";

// The temp sibling a write of `ziel` goes through: the extension of the name replaced by
// ".<einmalig>.vilm-tronk.tmp" (launcher_profiles.json → launcher_profiles.k3Xa9Q.vilm-tronk.tmp).
std::filesystem::path temp_pfad(const std::filesystem::path& ziel, std::string_view einmalig);

// Where a write of `ziel` lands: a symbolic link is followed to its final target, so that the
// link stays a link and the file it points to gets the content.
std::filesystem::path endziel(const std::filesystem::path& ziel);

// Whole-file write through a temp sibling with a name of its own (created private, then given the
// old file's mode), synced before it is renamed onto the target, the folder synced after. On any
// failure the temp file is gone and the old file is whole. The file keeps the old one's owner, a
// new one gets the folder's (a run as root must not take the player's files).
// Verweis::folgen: a link in the last place is written through (endziel); nicht_folgen: the link
// itself is replaced by the file, wherever it pointed.
Resultat<void> atomar_schreiben(const std::filesystem::path& ziel, std::string_view bytes,
                                Verweis verweis = Verweis::folgen);

// A copy that appears under `ziel` only whole and on disk, the same way (a link at `ziel` is
// replaced, never followed); it gets `quelle`'s mode and the owner as above.
Resultat<void, SystemFehler> atomar_kopieren(const std::filesystem::path& quelle,
                                             const std::filesystem::path& ziel);

// Deletes the temp files a killed run left in `ordner` (regular files whose names end in
// TEMP_ENDUNG). Only while no other run can be writing there.
void temp_reste_entfernen(const std::filesystem::path& ordner);

}  // namespace vilm::plattform
