#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>

#include "grundlage/utf8.hpp"
#include "plattform/datei.hpp"
#include "programm/testbau.hpp"

namespace vilm {

namespace {

std::optional<std::string> umgebung(const char* name) {
  const char* wert = std::getenv(name);
  if (!wert || !*wert) return std::nullopt;
  return std::string(wert);
}

}  // namespace

Resultat<Konfiguration, std::string> testbau_konfiguration() {
  Konfiguration k = release_konfiguration();
  if (auto v = umgebung("VILM_TEST_ADOPTIUM_API")) k.adoptium_api = *v;
  if (auto v = umgebung("VILM_TEST_NEOFORGE_MAVEN")) k.neoforge_maven = *v;
  if (auto v = umgebung("VILM_TEST_MODRINTH_CDN")) k.modrinth_cdn = *v;
  if (auto v = umgebung("VILM_TEST_CA_DATEI")) {
    auto bytes = plattform::ganz_lesen(*v);
    if (!bytes) return fehlschlag("VILM_TEST_CA_DATEI: " + *v + ": " + bytes.error().ec.message());
    if (bytes->empty()) return fehlschlag("VILM_TEST_CA_DATEI: " + *v + ": leer");
    k.wurzel_zertifikate = std::move(*bytes);
  }
  if (auto v = umgebung("VILM_TEST_INSTALLER_SHA256")) k.installer_sha256 = ascii_klein(*v);
  if (auto v = umgebung("VILM_TEST_AUTOMODPACK_DIGEST"))
    k.automodpack_pruefsumme.hex = ascii_klein(*v);
  std::string falsch;
  const auto zahl = [&](const char* name, auto& ziel) {
    auto v = umgebung(name);
    if (!v) return;
    std::remove_reference_t<decltype(ziel)> wert{};
    auto [ende, ec] = std::from_chars(v->data(), v->data() + v->size(), wert);
    if (ec != std::errc{} || ende != v->data() + v->size() || wert <= 0) {
      if (falsch.empty()) falsch = std::string(name) + ": keine positive Zahl: " + *v;
      return;
    }
    ziel = wert;
  };
  long sekunden = 0;
  zahl("VILM_TEST_LESE_TIMEOUT", sekunden);
  if (sekunden > 0) k.lese_timeout = std::chrono::seconds(sekunden);
  // The pinned sizes follow the files a test serves in place of the real ones.
  std::uint64_t groesse = 0;
  zahl("VILM_TEST_INSTALLER_GROESSE", groesse);
  if (groesse > 0) k.installer_groesse = groesse;
  groesse = 0;
  zahl("VILM_TEST_AUTOMODPACK_GROESSE", groesse);
  if (groesse > 0) k.automodpack_pruefsumme.groesse = groesse;
  if (!falsch.empty()) return fehlschlag(falsch);
  return k;
}

}  // namespace vilm
