// The temporary Java runtime from Adoptium.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "grundlage/fehler.hpp"
#include "grundlage/fortschritt.hpp"
#include "grundlage/konfiguration.hpp"
#include "laden/http.hpp"
#include "laden/schritte.hpp"
#include "plattform/abbruch.hpp"
#include "plattform/plattform.hpp"

namespace vilm {

// Into s.temp_ordner; with s.abbruch, the unpack stops once the program is closing.
Resultat<std::filesystem::path> java_besorgen(const Schritte& s);
std::optional<std::filesystem::path> java_finden(const std::filesystem::path& ordner);

// Adoptium's names for a system and for an architecture as the platform names it ("arm64",
// "x86_64"); empty for an architecture Adoptium is not asked for.
constexpr std::string_view adoptium_os(plattform::System s) {
  return s == plattform::System::Macos ? "mac" : "linux";
}
constexpr std::string_view adoptium_architektur(std::string_view architektur) {
  if (architektur == "arm64") return "aarch64";
  if (architektur == "x86_64") return "x64";
  return {};
}

// File name for the downloaded archive: the last component of Adoptium's `name`; a name
// without a usable one (empty, ".", "..") becomes "java-archiv".
std::filesystem::path archiv_name(std::string_view name);

}  // namespace vilm
