#include "grundlage/eingebettet.hpp"

#include <zlib.h>

namespace vilm {

std::optional<std::span<const unsigned char>> ressource(std::string_view pfad) {
  for (const auto& d : ressourcen()) {
    if (d.pfad == pfad && !d.komprimiert) return d.daten;
  }
  return std::nullopt;
}

std::optional<std::string> entpackt(const EingebetteteDatei& d) {
  if (!d.komprimiert) return std::string(d.daten.begin(), d.daten.end());
  std::string raus(d.rohgroesse, '\0');
  uLongf laenge = d.rohgroesse;
  if (uncompress(reinterpret_cast<Bytef*>(raus.data()), &laenge, d.daten.data(), d.daten.size()) !=
          Z_OK ||
      laenge != d.rohgroesse) {
    return std::nullopt;
  }
  return raus;
}

}  // namespace vilm
