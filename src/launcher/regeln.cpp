#include "launcher/regeln.hpp"

#include <algorithm>

#include "grundlage/utf8.hpp"

namespace vilm {

using plattform::Befehl;
using plattform::Prozess;
using plattform::System;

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

Resultat<void> launcher_starten(LauncherArt zuerst) {
  const auto wege = oeffnen_befehle(plattform::DIESES_SYSTEM, zuerst);
  for (const Befehl& b : wege) {
    if (!b.pruefung.empty() && !plattform::ausfuehren(Befehl{b.pruefung, true})) continue;
    if (plattform::ausfuehren(b)) return ok();
  }
  return fehlschlag(
      fehler::launcher_ging_nicht_auf(oeffnen_technik(plattform::DIESES_SYSTEM, wege)));
}

}  // namespace vilm
