// Our profile in the launcher's profile files: entered, taken out, looked for and shown. A file
// that changes is backed up first and written anew in one step; the others only ask.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/protokoll.hpp"
#include "profile/profil_datei.hpp"

namespace vilm::profil {

// Enters our profile in every file, one after the other: read, backed up, written. The first
// failure ends it.
Resultat<void> ueberall_eintragen(const std::vector<fs::path>& dateien, const ProfilWerte& werte,
                                  Protokoll& protokoll = kein_protokoll());

// Takes our profile out of the file. False when the file held none: then it is neither backed up
// nor written.
Resultat<bool> austragen_aus(const fs::path& datei, Protokoll& protokoll = kein_protokoll());

// Whether the file can be read and holds our profile.
bool eingetragen_in(const fs::path& datei);

// What the dry run's report shows of a profile file.
struct Auszug {
  std::string stelle;       // where our profile sits, as a path of names
  std::string json;         // our profile as written, a long icon cut short; "null" when absent
  std::size_t weitere = 0;  // the profiles beside it: one less than there are
};

// From the file's whole text; the error is the German cause.
Resultat<Auszug, std::string> auszug(std::string_view text);

}  // namespace vilm::profil
