// The run's own folder in the temporary folder, and what runs that were killed left there: their
// folders, the processes still working in them, and the installer's profiles in the launcher.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/protokoll.hpp"
#include "plattform/plattform.hpp"

namespace vilm {

inline constexpr std::string_view TEMP_PRAEFIX = "vilm-tronk-";

// "vilm-tronk-" and six letters or digits: the name of a run's folder, nothing else.
bool temp_name(std::string_view name);

struct Laufordner {
  std::filesystem::path pfad;
  plattform::OrdnerSperre sperre;  // holds nothing where the file system cannot lock
};

// A new folder in `basis` that is locked before it stands under a name the sweep takes: made
// under that name with ".neu" after it, locked, found to be still the folder there, renamed.
// One taken from us meanwhile is noticed, and another name is tried.
Resultat<Laufordner> laufordner_anlegen(const std::filesystem::path& basis);

// Clears what killed runs (SIGKILL, power cut) left in the system's temporary folder and in the
// cache folder: a folder whose lock we get belongs to nobody. When the run died while the
// NeoForge installer ran, the installer's processes still working in that folder are ended first,
// then its profiles are taken back as a finished installer's are, then the folder goes; each is
// logged. `minecraft_ordner` is the folder this run works on (and holds locked); a killed run's
// other Minecraft folder that a live run holds now keeps its folder for a later sweep, and so does
// one of `nicht_anfassen` (a dry run writes nothing in the player's real folders).
void temp_reste_wegraeumen(const std::filesystem::path& minecraft_ordner, Protokoll& protokoll,
                           const std::vector<std::filesystem::path>& nicht_anfassen = {});

// For tests: called with the new folder between making it and locking it, the moment another
// run's sweep could take it; empty to stop.
void laufordner_zwischenschritt_setzen(std::function<void(const std::filesystem::path&)> f);

}  // namespace vilm
