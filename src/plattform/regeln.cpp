#include <algorithm>

#include "grundlage/utf8.hpp"
#include "plattform/plattform.hpp"

namespace vilm::plattform {

std::optional<fs::path> heimordner_waehlen(
    const char* home_variable, const std::function<std::optional<fs::path>()>& datenbank) {
  if (home_variable != nullptr && *home_variable != '\0') return fs::path(home_variable);
  auto aus_db = datenbank ? datenbank() : std::nullopt;
  if (aus_db && !aus_db->empty()) return aus_db;
  return std::nullopt;
}

fs::path minecraft_ordner_unter(System s, const fs::path& heim) {
  if (s == System::Macos) return heim / "Library" / "Application Support" / "minecraft";
  return heim / ".minecraft";
}

fs::path cache_ordner_unter(System s, const fs::path& heim, const char* xdg_cache_home) {
  if (s == System::Macos) return heim / "Library" / "Caches";
  if (xdg_cache_home != nullptr && *xdg_cache_home == '/') return fs::path(xdg_cache_home);
  return heim / ".cache";
}

std::optional<fs::path> protokoll_ordner_waehlen(System s, const std::optional<fs::path>& heim,
                                                 const char* xdg_state_home) {
  if (s == System::Macos) {
    if (!heim) return std::nullopt;
    return *heim / "Library" / "Logs" / "Vilm-Tronk";
  }
  // A relative value is no place at all (XDG base directories).
  if (xdg_state_home != nullptr && *xdg_state_home == '/')
    return fs::path(xdg_state_home) / "vilm-tronk";
  if (!heim) return std::nullopt;
  return *heim / ".local" / "state" / "vilm-tronk";
}

std::string name_gefaltet(std::string_view name) {
  return ascii_klein(utf8_ersetzt(name));
}

bool ist_launcher_name(System s, std::string_view name) {
  const std::string n = name_gefaltet(name);
  if (n == "minecraft launcher") return true;
  // The Linux launcher's executable and package name.
  return s == System::Linux && n == "minecraft-launcher";
}

bool ist_launcher_pfad(System s, const fs::path& programm) {
  const std::string text = utf8_ersetzt(programm.native());
  const std::string_view stueck =
      s == System::Macos ? "/Minecraft.app/Contents/" : "/minecraft-launcher/";
  return text.find(stueck) != std::string::npos;
}

bool ist_launcher(System s, const Prozess& p) {
  if (std::any_of(p.namen.begin(), p.namen.end(),
                  [&](const std::string& n) { return ist_launcher_name(s, n); }))
    return true;
  return p.programm && ist_launcher_pfad(s, *p.programm);
}

std::vector<Befehl> oeffnen_befehle(System s) {
  if (s == System::Macos)
    return {{{"open", "-b", "com.mojang.minecraftlauncher"}, true},
            {{"open", "-a", "Minecraft"}, true}};
  // gtk-launch starts the desktop entry and returns; the bare executable is started detached.
  return {{{"gtk-launch", "minecraft-launcher"}, true}, {{"minecraft-launcher"}, false}};
}

std::string dateiname_von(std::string_view pfad) {
  constexpr std::string_view geloescht = " (deleted)";
  if (pfad.size() > geloescht.size() && pfad.ends_with(geloescht))
    pfad.remove_suffix(geloescht.size());
  const auto schnitt = pfad.rfind('/');
  if (schnitt != std::string_view::npos) pfad.remove_prefix(schnitt + 1);
  return std::string(pfad);
}

Resultat<void> launcher_starten() {
  for (const Befehl& b : oeffnen_befehle(DIESES_SYSTEM))
    if (ausfuehren(b)) return ok();
  return fehlschlag(fehler::launcher_ging_nicht_auf());
}

}  // namespace vilm::plattform
