#include "launcher/speicher.hpp"

#include <cmath>
#include <limits>

#include "plattform/plattform.hpp"

namespace vilm {

std::uint64_t speicher_messen() {
  return plattform::physischer_speicher();
}

Speicher speicher_bemessen(std::uint64_t bytes) {
  const double x = static_cast<double>(bytes) / 1073741824.0;
  const double gerundet = std::round(x);
  constexpr double obergrenze = std::numeric_limits<std::uint32_t>::max();
  Speicher s;
  s.gesamt_gb = gerundet >= obergrenze ? std::numeric_limits<std::uint32_t>::max()
                                       : static_cast<std::uint32_t>(gerundet);
  const std::string gb = std::to_string(s.gesamt_gb);
  if (x >= 15) {
    s.xmx_gb = 6;
  } else if (x >= 11) {
    s.xmx_gb = 5;
  } else if (x >= 7) {
    s.xmx_gb = 4;
    s.hinweis = "Dein Computer hat " + gb +
                " GB Arbeitsspeicher. Das reicht – aber schließ beim Spielen am besten andere "
                "Programme wie den Browser, dann läuft es flüssiger.";
  } else {
    s.xmx_gb = 4;
    s.hinweis =
        "Dein Computer hat nur " + gb +
        " GB Arbeitsspeicher. Vilm-Tronk hat viele Mods und kann darauf ruckeln. Schließ "
        "beim Spielen alle anderen Programme und schalte im Spiel die Shader aus (Taste K).";
  }
  return s;
}

nlohmann::ordered_json als_json(const Speicher& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["gesamt_gb"] = s.gesamt_gb;
  j["xmx_gb"] = s.xmx_gb;
  j["hinweis"] = s.hinweis ? nlohmann::ordered_json(*s.hinweis) : nlohmann::ordered_json(nullptr);
  return j;
}

std::string java_args(const Speicher& s) {
  return "-Xmx" + std::to_string(s.xmx_gb) + "G -Xms1G -XX:+UseG1GC";
}

}  // namespace vilm
