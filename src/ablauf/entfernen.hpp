#pragma once

#include <filesystem>

#include "grundlage/fehler.hpp"

namespace vilm {

// Takes the profile out of every profile file and deletes the game folder.
Resultat<void> entfernen(const std::filesystem::path& minecraft_ordner, bool launcher_pruefen);

}  // namespace vilm
