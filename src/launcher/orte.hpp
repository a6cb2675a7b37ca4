// Where the Minecraft folder and its files are, and what state the launcher is in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/protokoll.hpp"

namespace vilm {

namespace fs = std::filesystem;

std::optional<fs::path> minecraft_ordner_finden();
// Every folder a launcher of this user may work in: the override when set, else every place below
// the home folder (on Linux also Flathub's); empty without a home folder.
std::vector<fs::path> moegliche_minecraft_ordner();
bool echter_ordner();
Resultat<fs::path> ordner_oder_fehler();
fs::path spielordner_von(const fs::path& minecraft_ordner);
std::vector<fs::path> profil_dateien_finden(const fs::path& minecraft_ordner);
bool installiert_pruefen(const std::vector<fs::path>& profil_dateien);
// NeoForge counts only when whole: its version file parses and names `versions_id`, and every
// library it lists lies under libraries/ at its Maven path, with the size and SHA-1 the file gives
// where it gives them. The installer writes the version file first, so the file alone also stands
// after a run that was cut short. The gap: none when whole, else what is missing, for the log.
std::optional<std::string> neoforge_luecke(const fs::path& minecraft_ordner,
                                           std::string_view versions_id);
bool neoforge_vorhanden_pruefen(const fs::path& minecraft_ordner, std::string_view versions_id);
// "group:artifact:version[:classifier][@ext]" as its path below libraries/, or none.
std::optional<fs::path> maven_pfad(std::string_view name);
bool launcher_laeuft_pruefen();
// The same, with its result in the log: the launcher's process by name, pid and program.
bool launcher_laeuft_pruefen(Protokoll& protokoll);
Resultat<void> launcher_oeffnen();

}  // namespace vilm
