// The launcher's profile file: read with strict checks, enter or remove our profile, write back.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "grundlage/fehler.hpp"
#include "profile/dokument.hpp"

namespace vilm::profil {

namespace fs = std::filesystem;

struct ProfilWerte {
  std::string zeitstempel;  // "%Y-%m-%dT%H:%M:%S.mmmZ", one per run
  std::string spielordner;  // display text of the game folder
  std::string java_args;
  std::string icon_base64;  // the 128 x 128 PNG, standard Base64
};

// Checks of a whole file's text (BOMs dropped); the error is the German cause.
Resultat<Dokument, std::string> pruefen(std::string_view text);
Resultat<Dokument> lesen(const fs::path& datei);
void eintragen(Dokument& doc, const ProfilWerte& werte);
bool austragen(Dokument& doc);
std::string zeitstempel_jetzt();
// The same form for a given instant; the milliseconds are cut, not rounded.
std::string zeitstempel(std::chrono::system_clock::time_point t);

}  // namespace vilm::profil
