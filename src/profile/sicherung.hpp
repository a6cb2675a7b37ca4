// The two backups of a launcher profile file, made before each change.
#pragma once

#include <filesystem>

#include "grundlage/fehler.hpp"

namespace vilm {

// ".vor-vilm-tronk" once, ".vilm-tronk.bak" every time.
Resultat<void> sichern(const std::filesystem::path& datei);

}  // namespace vilm
