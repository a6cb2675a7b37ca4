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
#include "plattform/datei.hpp"
#include "profile/atomar.hpp"
#include "server_liste/server_liste.hpp"

namespace vilm {

namespace {

Fehler gescheitert(std::string_view vorsatz, const fs::path& wo, const std::error_code& ec) {
  std::string technik(vorsatz);
  technik += anzeige(wo);
  return fehler::nichts_gespeichert(mit_ursache(technik, ec.message()));
}

// Create or truncate and write directly: for files the game reads, where a torn write is harmless.
std::error_code direkt_schreiben(const fs::path& datei, std::string_view bytes) {
  const int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {errno, std::system_category()};
  if (const int e = plattform::alles_schreiben(fd, bytes)) {
    ::close(fd);
    return {e, std::system_category()};
  }
  if (::close(fd) != 0) return {errno, std::system_category()};
  return {};
}

// "Exists" in the sense of: its metadata can be read (a dangling link does not count).
bool metadaten_lesbar(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::status(p, ec);
  return !ec && fs::exists(st);
}

bool ist_automodpack_jar(const fs::path& name) {
  const std::string n = ascii_klein(utf8_ersetzt(name.native()));
  return n.size() >= 11 && n.starts_with("automodpack") && n.ends_with(".jar");
}

}  // namespace

Resultat<void> server_liste_schreiben(const fs::path& spielordner,
                                      const std::vector<ServerEintrag>& server,
                                      std::string_view icon_base64) {
  const fs::path datei = spielordner / "servers.dat";
  const fs::path beiseite = spielordner / "servers.dat.unlesbar";
  // Only "not there" means no list. Anything else that keeps the file from being read (no
  // permission, a folder or a pipe in its place, a failing disk) counts like a damaged list:
  // the file may hold the player's servers.
  auto gelesen = plattform::ganz_lesen(datei);
  const bool fehlt = !gelesen && gelesen.error() == std::errc::no_such_file_or_directory;
  Resultat<std::vector<std::uint8_t>, std::string> neu = fehlschlag(std::string());
  if (gelesen || fehlt) {
    std::optional<std::span<const std::uint8_t>> bytes;
    if (gelesen)
      bytes = std::span(reinterpret_cast<const std::uint8_t*>(gelesen->data()), gelesen->size());
    neu = server_liste_aktualisieren(bytes, server, icon_base64);
  }
  if (!neu) {
    // The player's old list survives beside the fresh one, or nothing is written at all.
    std::error_code ec;
    fs::rename(datei, beiseite, ec);
    if (ec) {
      return fehlschlag(fehler::nichts_gespeichert(
          mit_ursache(anzeige(datei) + " → " + beiseite.filename().string(), ec.message())));
    }
    neu = server_liste_aktualisieren(std::nullopt, server, icon_base64);
    if (!neu) return fehlschlag(fehler::schiefgegangen(neu.error()));
  }
  return atomar_schreiben(
      datei, std::string_view(reinterpret_cast<const char*>(neu->data()), neu->size()));
}

Resultat<void> automodpack_platzieren(const fs::path& download, const fs::path& mods_ordner) {
  std::error_code ec;
  fs::create_directories(mods_ordner, ec);
  if (ec) return fehlschlag(gescheitert("", mods_ordner, ec));

  // Any older AutoModpack, whatever its version or letter case, must go; failures do not matter.
  for (fs::directory_iterator it(mods_ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
    if (ist_automodpack_jar(it->path().filename())) {
      std::error_code egal;
      fs::remove(it->path(), egal);
    }
  }

  // The game only ever sees the finished jar: it appears under its name by a rename.
  auto r = atomar_kopieren(download, mods_ordner / AUTOMODPACK_DATEI);
  if (!r) return fehlschlag(gescheitert("", r.error().wo, r.error().ec));
  return ok();
}

Resultat<void> options_schreiben(const fs::path& spielordner) {
  const fs::path datei = spielordner / "options.txt";
  if (metadaten_lesbar(datei)) return ok();
  std::error_code ec;
  const std::string inhalt = "version:" + std::to_string(MINECRAFT_DATENVERSION) + "\nlang:de_de\n";
  ec = direkt_schreiben(datei, inhalt);
  if (ec) return fehlschlag(gescheitert("", datei, ec));
  return ok();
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
  if (auto ec = direkt_schreiben(datei, lies_mich_text(k)))
    return fehlschlag(gescheitert("", datei, ec));
  return ok();
}

}  // namespace vilm
