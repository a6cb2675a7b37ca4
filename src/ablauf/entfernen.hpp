#pragma once

#include <filesystem>

#include "grundlage/fehler.hpp"
#include "grundlage/protokoll.hpp"

namespace vilm {

// Takes the profile out of every profile file and deletes the game folder; says what it did in
// `protokoll`.
Resultat<void> entfernen(const std::filesystem::path& minecraft_ordner, bool launcher_pruefen,
                         Protokoll& protokoll = kein_protokoll());

}  // namespace vilm
