// Merges the configured servers into the bytes of a servers.dat.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/konfiguration.hpp"

namespace vilm {

// Without bytes, or with none, a fresh list is made; the error is the codec's German text.
Resultat<std::vector<std::uint8_t>, std::string> server_liste_aktualisieren(
    std::optional<std::span<const std::uint8_t>> vorhanden,
    const std::vector<ServerEintrag>& eintraege, std::string_view icon_base64);

}  // namespace vilm
