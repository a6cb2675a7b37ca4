// The temporary Java runtime from Adoptium.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "grundlage/fehler.hpp"
#include "grundlage/fortschritt.hpp"
#include "grundlage/konfiguration.hpp"
#include "laden/http.hpp"

namespace vilm {

Resultat<std::filesystem::path> java_besorgen(HttpClient& c, const Konfiguration& k,
                                              const std::filesystem::path& temp_ordner,
                                              const Melden& melden);
std::optional<std::filesystem::path> java_finden(const std::filesystem::path& ordner);

// File name for the downloaded archive: the last component of Adoptium's `name`; a name
// without a usable one (empty, ".", "..") becomes "java-archiv".
std::filesystem::path archiv_name(std::string_view name);

}  // namespace vilm
