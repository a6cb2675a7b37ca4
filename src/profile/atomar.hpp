#pragma once

#include <filesystem>
#include <string_view>

#include "grundlage/fehler.hpp"

namespace vilm {

// Whole-file write through a sibling "<stem>.vilm-tronk.tmp" and a rename.
std::filesystem::path temp_pfad(const std::filesystem::path& ziel);
Resultat<void> atomar_schreiben(const std::filesystem::path& ziel, std::string_view bytes);
}  // namespace vilm
