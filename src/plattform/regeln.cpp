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

std::vector<MinecraftOrt> minecraft_orte_unter(System s, const fs::path& heim) {
  if (s == System::Macos)
    return {{heim / "Library" / "Application Support" / "minecraft", LauncherArt::Paket}};
  // Flathub's launcher runs with --workDir $XDG_DATA_HOME/../.minecraft inside its sandbox,
  // which is this folder at the same absolute path outside.
  return {{heim / ".minecraft", LauncherArt::Paket},
          {heim / ".var" / "app" / std::string(FLATPAK_ID) / ".minecraft", LauncherArt::Flatpak}};
}

fs::path minecraft_ordner_unter(System s, const fs::path& heim) {
  return minecraft_orte_unter(s, heim).front().ordner;
}

MinecraftOrt minecraft_ort_waehlen(System s, const fs::path& heim,
                                   const std::function<ProfilStand(const fs::path&)>& stand) {
  const auto orte = minecraft_orte_unter(s, heim);
  // A family that switched launchers keeps the old one's folder; the one written last is the
  // one the child plays with now.
  const MinecraftOrt* gewaehlt = nullptr;
  ProfilStand bester;
  for (const auto& ort : orte) {
    const ProfilStand st = stand(ort.ordner);
    if (st && (!bester || *st > *bester)) {
      gewaehlt = &ort;
      bester = st;
    }
  }
  return gewaehlt ? *gewaehlt : orte.front();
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

std::vector<Befehl> oeffnen_befehle(System s, LauncherArt zuerst) {
  if (s == System::Macos)
    return {{{"open", "-b", "com.mojang.minecraftlauncher"}, true},
            {{"open", "-a", "Minecraft"}, true}};
  // gtk-launch starts the desktop entry and returns; the bare executable and `flatpak run` stay
  // until the launcher closes, so they are started detached. `flatpak run` of an application
  // that is not installed would still start, hence the check before it.
  const std::string id(FLATPAK_ID);
  std::vector<Befehl> paket = {{{"gtk-launch", "minecraft-launcher"}, true},
                               {{"minecraft-launcher"}, false}};
  std::vector<Befehl> flatpak = {
      {{"gtk-launch", id}, true},
      {{"flatpak", "run", id}, false, {"flatpak", "info", "--show-ref", id}}};
  auto& vorn = zuerst == LauncherArt::Flatpak ? flatpak : paket;
  auto& hinten = zuerst == LauncherArt::Flatpak ? paket : flatpak;
  vorn.insert(vorn.end(), hinten.begin(), hinten.end());
  return vorn;
}

std::string oeffnen_technik(System s, const std::vector<Befehl>& wege) {
  if (s == System::Macos) return "Minecraft.app nicht gefunden";
  std::string text = "Minecraft Launcher nicht gestartet, versucht:";
  for (std::size_t i = 0; i < wege.size(); ++i) {
    text += i == 0 ? " " : "; ";
    for (std::size_t j = 0; j < wege[i].argv.size(); ++j) {
      if (j > 0) text += ' ';
      text += wege[i].argv[j];
    }
  }
  return text;
}

std::string dateiname_von(std::string_view pfad) {
  constexpr std::string_view geloescht = " (deleted)";
  if (pfad.size() > geloescht.size() && pfad.ends_with(geloescht))
    pfad.remove_suffix(geloescht.size());
  const auto schnitt = pfad.rfind('/');
  if (schnitt != std::string_view::npos) pfad.remove_prefix(schnitt + 1);
  return std::string(pfad);
}

Resultat<void> launcher_starten(LauncherArt zuerst) {
  const auto wege = oeffnen_befehle(DIESES_SYSTEM, zuerst);
  for (const Befehl& b : wege) {
    if (!b.pruefung.empty() && !ausfuehren(Befehl{b.pruefung, true})) continue;
    if (ausfuehren(b)) return ok();
  }
  return fehlschlag(fehler::launcher_ging_nicht_auf(oeffnen_technik(DIESES_SYSTEM, wege)));
}

bool liegt_in(const fs::path& wo, const fs::path& ordner) {
  auto w = wo.begin();
  for (auto o = ordner.begin(); o != ordner.end(); ++o) {
    if (o->empty()) continue;  // a trailing separator
    if (w == wo.end() || *w != *o) return false;
    ++w;
  }
  return true;
}

}  // namespace vilm::plattform
