// Physical memory and the Java heap the game gets from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vilm {

struct Speicher {
  std::uint32_t gesamt_gb = 0;
  std::uint32_t xmx_gb = 4;
  std::optional<std::string> hinweis;

  friend bool operator==(const Speicher&, const Speicher&) = default;
};

std::uint64_t speicher_messen();
Speicher speicher_bemessen(std::uint64_t bytes);
nlohmann::ordered_json als_json(const Speicher& s);
// "-Xmx{xmx_gb}G -Xms1G -XX:+UseG1GC"
std::string java_args(const Speicher& s);

}  // namespace vilm
