// The two backups of a launcher profile file, made before each change.
#pragma once

#include <filesystem>

#include "grundlage/fehler.hpp"
#include "grundlage/protokoll.hpp"

namespace vilm::profil {

// ".vor-vilm-tronk" once, ".vilm-tronk.bak" every time; each backup made is one log line.
Resultat<void> sichern(const std::filesystem::path& datei, Protokoll& protokoll = kein_protokoll());

}  // namespace vilm::profil
