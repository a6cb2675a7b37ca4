// The temporary Java runtime from Adoptium.
#pragma once

#include <filesystem>
#include <optional>

#include "ablauf/fehler.hpp"
#include "laden/http.hpp"
#include "lib/fortschritt.hpp"
#include "lib/konfiguration.hpp"

namespace vilm {

Resultat<std::filesystem::path> java_besorgen(HttpClient& c, const Konfiguration& k,
                                              const std::filesystem::path& temp_ordner,
                                              const Melden& melden);
std::optional<std::filesystem::path> java_finden(const std::filesystem::path& ordner);

}  // namespace vilm
