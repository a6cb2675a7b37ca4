// Files compiled into the program by the embedding generator.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vilm {

struct EingebetteteDatei {
  std::string_view pfad;  // relative, with '/' separators
  std::span<const unsigned char> daten;
  std::size_t rohgroesse;  // size after inflating
  bool komprimiert;        // zlib stream when true
};

// Root certificates, icons: stored plain.
std::span<const EingebetteteDatei> ressourcen();
std::optional<std::span<const unsigned char>> ressource(std::string_view pfad);

// Inflates a compressed file (or copies a plain one); nullopt when the data is damaged.
std::optional<std::string> entpackt(const EingebetteteDatei& d);

}  // namespace vilm
