#pragma once

#include <filesystem>
#include <string>

#include "grundlage/fehler.hpp"

namespace vilm {

// Unpacks a .zip, .tar.gz or .tgz completely into ziel; never writes outside it.
Resultat<void, std::string> entpacken(const std::filesystem::path& archiv,
                                      const std::filesystem::path& ziel);

}  // namespace vilm
