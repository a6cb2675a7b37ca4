// The "profiles" member around the NeoForge installer: what it held before, and taking back only
// what the installer did to it, so that changes the launcher made meanwhile stay.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "grundlage/protokoll.hpp"
#include "profile/profil_datei.hpp"

namespace vilm::profil {

// A copy of the "profiles" member, or none when the document has none.
std::optional<Dokument> profiles_merken(const Dokument& doc);

// The installer adds a profile of its own, or points an existing one at its version, or rewrites
// one that named it already; either way that profile's lastVersionId names `versions_id`
// afterwards. Such a profile that `vorher` lacks is removed; one that `vorher` held and that
// differs from it now is put back whole, as it stood in `vorher` (also when the launcher changed
// it meanwhile). Every other profile and member stays as it is now. When `vorher` had no
// "profiles" member and nothing is left in it, the member goes again. True when `doc` changed.
bool installer_zuruecknehmen(Dokument& doc, const std::optional<Dokument>& vorher,
                             std::string_view versions_id);

// One profile file as it was before the installer ran.
struct Schnappschuss {
  fs::path datei;
  std::optional<Dokument> profiles;
};

// Reads and backs up every file, one after the other, and keeps its "profiles" member; the first
// file that cannot be read or backed up ends it.
Resultat<std::vector<Schnappschuss>> schnappschuesse_nehmen(
    const std::vector<fs::path>& dateien, Protokoll& protokoll = kein_protokoll());

// Takes back the installer's profile in every file; whatever else changed meanwhile (a launcher
// opened during the run) stays. A file that cannot be read any more is skipped, one the installer
// left alone is not written, and the first failed write ends it. Each file written is one log
// line, saying `wann`; `geschrieben` gets every file written.
Resultat<void> zurueckschreiben(const std::vector<Schnappschuss>& schnappschuesse,
                                std::string_view versions_id,
                                Protokoll& protokoll = kein_protokoll(),
                                std::string_view wann = "nach dem Installer",
                                std::vector<fs::path>* geschrieben = nullptr);

// What a later run needs to take the installer's work back when this run is killed while the
// installer runs: the snapshots, and the installer's process group once it has one. A file of
// this name in the run's folder, written before the installer starts and gone once the profiles
// are back.
inline constexpr std::string_view RUECKNAHME_DATEI = "ruecknahme.json";
struct Ruecknahme {
  fs::path minecraft_ordner;
  std::vector<Schnappschuss> schnappschuesse;
  std::optional<long> gruppe;
};
// The file's content; none when a path is no text (the run refuses such folders before).
std::optional<std::string> ruecknahme_als_text(const Ruecknahme& r);
// None for anything that is not such a file, whole.
std::optional<Ruecknahme> ruecknahme_lesen(std::string_view text);

}  // namespace vilm::profil
