#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "programm/testbau.hpp"

namespace vilm {

namespace {

std::optional<std::string> umgebung(const char* name) {
  const char* wert = std::getenv(name);
  if (!wert || !*wert) return std::nullopt;
  return std::string(wert);
}

std::string klein(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

Resultat<Konfiguration, std::string> testbau_konfiguration() {
  Konfiguration k = release_konfiguration();
  if (auto v = umgebung("VILM_TEST_ADOPTIUM_API")) k.adoptium_api = *v;
  if (auto v = umgebung("VILM_TEST_NEOFORGE_MAVEN")) k.neoforge_maven = *v;
  if (auto v = umgebung("VILM_TEST_MODRINTH_CDN")) k.modrinth_cdn = *v;
  if (auto v = umgebung("VILM_TEST_CA_DATEI")) {
    std::ifstream f(*v, std::ios::binary);
    std::ostringstream s;
    if (f) s << f.rdbuf();
    if (!f || s.str().empty()) {
      return fehlschlag("VILM_TEST_CA_DATEI: " + *v + ": " + std::strerror(errno));
    }
    k.wurzel_zertifikate = s.str();
  }
  if (auto v = umgebung("VILM_TEST_INSTALLER_SHA256")) k.installer_sha256 = klein(*v);
  if (auto v = umgebung("VILM_TEST_AUTOMODPACK_DIGEST")) k.automodpack_pruefsumme.hex = klein(*v);
  if (auto v = umgebung("VILM_TEST_LESE_TIMEOUT")) {
    long sekunden = 0;
    auto [ende, ec] = std::from_chars(v->data(), v->data() + v->size(), sekunden);
    if (ec != std::errc{} || ende != v->data() + v->size() || sekunden <= 0) {
      return fehlschlag("VILM_TEST_LESE_TIMEOUT: keine positive Zahl: " + *v);
    }
    k.lese_timeout = std::chrono::seconds(sekunden);
  }
  return k;
}

}  // namespace vilm
