// What the Minecraft Launcher is on each system: where it keeps its folder, how its process is
// recognised and how it is opened. Pure functions of the system, so that every rule is tested
// for both systems on either.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "plattform/plattform.hpp"

namespace vilm {

namespace fs = std::filesystem;

// Which launcher a Minecraft folder belongs to. Linux has two official ones: Mojang's own
// package (~/.minecraft) and Flathub's, which keeps its folder below ~/.var/app.
enum class LauncherArt { Paket, Flatpak };

// Flathub's application id of the launcher: its desktop id and what `flatpak run` takes.
inline constexpr std::string_view FLATPAK_ID = "com.mojang.Minecraft";

// One place where a launcher keeps its Minecraft folder.
struct MinecraftOrt {
  fs::path ordner;
  LauncherArt art = LauncherArt::Paket;

  friend bool operator==(const MinecraftOrt&, const MinecraftOrt&) = default;
};

// What the folder choice knows of one place: when its newest profile file was last written;
// nullopt when it holds no profile file.
using ProfilStand = std::optional<fs::file_time_type>;

// Every place below the home folder where a launcher keeps its folder, the default first: macOS
// one; Linux ~/.minecraft, then Flathub's ~/.var/app/com.mojang.Minecraft/.minecraft.
std::vector<MinecraftOrt> minecraft_orte_unter(plattform::System s, const fs::path& heim);
// The default place (the first of minecraft_orte_unter).
fs::path minecraft_ordner_unter(plattform::System s, const fs::path& heim);
// The place to work on: of the places that hold a profile file, the one whose profile file was
// written last, i.e. the launcher used last (on equal times the earlier place); without any
// profile file the default place.
MinecraftOrt minecraft_ort_waehlen(plattform::System s, const fs::path& heim,
                                   const std::function<ProfilStand(const fs::path&)>& stand);
// The name as compared: UTF-8 decoded with replacement, ASCII letters lowered.
std::string name_gefaltet(std::string_view name);
bool ist_launcher_name(plattform::System s, std::string_view name);
bool ist_launcher_pfad(plattform::System s, const fs::path& programm);
bool ist_launcher(plattform::System s, const plattform::Prozess& p);
// The ways to open the launcher, in the order they are tried: on Linux those of the launcher
// the Minecraft folder belongs to first, then the other's.
std::vector<plattform::Befehl> oeffnen_befehle(plattform::System s,
                                               LauncherArt zuerst = LauncherArt::Paket);
// The technical detail when none of them opened it: what was looked for.
std::string oeffnen_technik(plattform::System s, const std::vector<plattform::Befehl>& wege);

// Tries oeffnen_befehle(DIESES_SYSTEM, zuerst) in order; fehler::launcher_ging_nicht_auf() with
// oeffnen_technik() when none works.
Resultat<void> launcher_starten(LauncherArt zuerst = LauncherArt::Paket);

}  // namespace vilm
