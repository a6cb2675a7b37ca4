// What the steps of a run share: set up once by the run, handed to each step whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "grundlage/fortschritt.hpp"
#include "grundlage/konfiguration.hpp"
#include "grundlage/protokoll.hpp"
#include "laden/http.hpp"
#include "plattform/abbruch.hpp"

namespace vilm {

struct Schritte {
  const Konfiguration& k;
  HttpClient& client;
  std::filesystem::path temp_ordner;       // the run's own folder, gone with the run
  std::filesystem::path minecraft_ordner;  // absolute
  std::vector<std::filesystem::path> profil_dateien;
  Melden melden;
  plattform::Abbruch* abbruch = nullptr;  // none: nothing is registered with the closing side
  Protokoll& protokoll = kein_protokoll();

  SchrittMelder melder(Schritt s) const { return {melden, s}; }
  bool abgebrochen() const { return abbruch && abbruch->gesetzt(); }
};

// A download's progress as the step's: `text` for the bytes so far, the share of the announced
// size scaled to [0, bis].
BeimLaden ladefortschritt(SchrittMelder melde, std::function<std::string(std::uint64_t)> text,
                          double bis = 1.0);
BeimLaden ladefortschritt(SchrittMelder melde, std::string text, double bis = 1.0);

}  // namespace vilm
