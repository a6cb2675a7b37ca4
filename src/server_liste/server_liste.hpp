// A servers.dat's bytes: the configured servers merged in, and the list read back for the report.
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

// One entry as the launcher shows it; a field that is missing or no text is empty.
struct ServerZeile {
  std::string name;
  std::string ip;
};

// The entries in the file's order; none when the file has no "servers" list. The error is the
// codec's German text.
Resultat<std::vector<ServerZeile>, std::string> server_liste_lesen(
    std::span<const std::uint8_t> bytes);

}  // namespace vilm
