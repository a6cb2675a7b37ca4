#include "ablauf/spielordner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <span>
#include <system_error>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "launcher/orte.hpp"
#include "plattform/atomar.hpp"
#include "plattform/datei.hpp"
#include "server_liste/server_liste.hpp"

namespace vilm {

namespace {

// "There" in the sense of: something has the name, a dangling link too.
bool da(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

// Creates `ordner` and the missing folders above it.
Resultat<void> ordner_anlegen(const fs::path& ordner) {
  std::vector<fs::path> fehlend;
  for (fs::path p = ordner; !p.empty() && !da(p); p = p.parent_path()) {
    fehlend.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = fehlend.rbegin(); it != fehlend.rend(); ++it) {
    std::error_code ec;
    // false without an error: made by someone else meanwhile
    if (!fs::create_directory(*it, ec) && ec)
      return fehlschlag(plattform::SystemFehler{*it, ec}.als_fehler());
  }
  std::error_code ec;
  if (!fs::is_directory(ordner, ec))
    return fehlschlag(
        plattform::SystemFehler{ordner, std::make_error_code(std::errc::not_a_directory)}
            .als_fehler());
  return ok();
}

// The first free name for a set-aside list: servers.dat.unlesbar, then -2, -3, …
constexpr int BEISEITE_NAMEN = 1000;
fs::path beiseite_name(const fs::path& spielordner, int nummer) {
  std::string name = "servers.dat.unlesbar";
  if (nummer > 1) name += "-" + std::to_string(nummer);
  return spielordner / name;
}

bool ist_automodpack_jar(const fs::path& name) {
  const std::string n = ascii_klein(utf8_ersetzt(name.native()));
  return n.size() >= 11 && n.starts_with("automodpack") && n.ends_with(".jar");
}

}  // namespace

Resultat<void> server_liste_schreiben(const fs::path& spielordner,
                                      const std::vector<ServerEintrag>& server,
                                      std::string_view icon_base64, Protokoll& protokoll) {
  const fs::path datei = spielordner / "servers.dat";
  // Only "not there" means no list. Anything else that keeps the file from being read (no
  // permission, a folder, a pipe or a link in its place, a failing disk) counts like a damaged
  // list: the file may hold the player's servers.
  auto gelesen = plattform::ganz_lesen(datei, plattform::Verweis::nicht_folgen);
  const bool fehlt = !gelesen && gelesen.error().ec == std::errc::no_such_file_or_directory;
  Resultat<std::vector<std::uint8_t>, std::string> neu = fehlschlag(std::string());
  if (gelesen || fehlt) {
    std::optional<std::span<const std::uint8_t>> bytes;
    if (gelesen)
      bytes = std::span(reinterpret_cast<const std::uint8_t*>(gelesen->data()), gelesen->size());
    neu = server_liste_aktualisieren(bytes, server, icon_base64);
  }
  if (!neu) {
    // The player's old list survives beside the fresh one, or nothing is written at all; a list
    // set aside earlier is never replaced.
    for (int nummer = 1;; ++nummer) {
      const fs::path beiseite = beiseite_name(spielordner, nummer);
      const auto umbenannt = plattform::umbenennen_ohne_ersetzen(datei, beiseite);
      if (umbenannt) {
        protokoll.eintragen("server_liste",
                            anzeige(datei) + ": unlesbar (" +
                                (gelesen ? neu.error() : gelesen.error().ec.message()) +
                                "), beiseitegelegt als " + anzeige(beiseite));
        break;
      }
      if (umbenannt.error().ec.value() != EEXIST || nummer == BEISEITE_NAMEN) {
        return fehlschlag(fehler::nichts_gespeichert(
            mit_ursache(anzeige(datei) + " → " + anzeige(beiseite.filename()),
                        umbenannt.error().ec.message())));
      }
    }
    neu = server_liste_aktualisieren(std::nullopt, server, icon_base64);
    if (!neu) return fehlschlag(fehler::schiefgegangen(neu.error()));
  }
  return plattform::atomar_schreiben(
      datei, std::string_view(reinterpret_cast<const char*>(neu->data()), neu->size()),
      plattform::Verweis::nicht_folgen);
}

Resultat<void> mods_ordner_anlegen(const fs::path& mods) {
  VILM_PRUEFEN(ordner_anlegen(mods));
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(mods, ec))) {
    return fehlschlag(fehler::nichts_gespeichert(
        mit_ursache(anzeige(mods), "ein Verweis, kein Ordner – im Spielordner folgen wir keinem")));
  }
  return ok();
}

Resultat<void> automodpack_platzieren(const fs::path& download, const fs::path& mods_ordner) {
  VILM_PRUEFEN(mods_ordner_anlegen(mods_ordner));

  // Any older AutoModpack, whatever its version or letter case, must go; failures do not matter.
  std::error_code ec;
  for (fs::directory_iterator it(mods_ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
    if (ist_automodpack_jar(it->path().filename())) {
      std::error_code egal;
      fs::remove(it->path(), egal);
    }
  }

  // The game only ever sees the finished jar: it appears under its name by a rename.
  return plattform::atomar_kopieren(download, mods_ordner / AUTOMODPACK_DATEI)
      .map_error([](const plattform::SystemFehler& f) { return f.als_fehler(); });
}

Resultat<void> options_schreiben(const fs::path& spielordner, Protokoll& protokoll) {
  const fs::path datei = spielordner / "options.txt";
  if (da(datei)) {
    protokoll.eintragen("options", anzeige(datei) + ": schon da, bleibt wie es ist");
    return ok();
  }
  const std::string inhalt = "version:" + std::to_string(MINECRAFT_DATENVERSION) + "\nlang:de_de\n";
  auto r = plattform::atomar_schreiben(datei, inhalt, plattform::Verweis::nicht_folgen);
  if (r) protokoll.eintragen("options", anzeige(datei) + ": geschrieben (lang:de_de)");
  return r;
}

std::string lies_mich_text(const Konfiguration& k) {
  std::string server;
  for (const auto& s : k.server) {
    if (!server.empty()) server += ", ";
    server += s.name + " = " + s.adresse;
  }
  const std::string zeilen[] = {
      "Vilm-Tronk",
      "==========",
      "",
      "Spielordner des Launcher-Profils \"" + std::string(PROFIL_NAME) +
          "\" (eingerichtet vom Vilm-Tronk-Installer).",
      "Minecraft " + std::string(MINECRAFT_VERSION) + ", NeoForge " +
          std::string(NEOFORGE_VERSION) + ".",
      "",
      "Absichtlich liegt hier anfangs nur EINE Mod: AutoModpack. Alle übrigen Mods,",
      "das Questbuch und die Shader holt sie beim ersten Verbinden vom Server",
      "(rund " + std::to_string(NACHLADEN_MB) + " MB) und hält sie danach selbst aktuell.",
      "",
      "Server: " + server,
      "",
      "Entfernen: Installer starten und \"Entfernen\" wählen.",
  };
  std::string text;
  for (const auto& z : zeilen) text += z + "\r\n";
  return text;
}

Resultat<void> lies_mich_schreiben(const fs::path& spielordner, const Konfiguration& k) {
  const fs::path datei = spielordner / "LIES MICH.txt";
  return plattform::atomar_schreiben(datei, lies_mich_text(k), plattform::Verweis::nicht_folgen);
}

}  // namespace vilm
