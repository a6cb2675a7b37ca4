#include <atomic>

#include "ablauf/einrichten.hpp"
#include "grundlage/utf8.hpp"
#include "launcher/orte.hpp"
#include "plattform/atomar.hpp"

namespace vilm {

namespace {
std::atomic<bool> belegt{false};
}

Resultat<EinzelLauf> EinzelLauf::nehmen() {
  if (belegt.exchange(true, std::memory_order_acq_rel)) return fehlschlag(fehler::laeuft_schon());
  return EinzelLauf();
}

Resultat<void> EinzelLauf::ordner_sperren(const std::filesystem::path& minecraft_ordner) {
  auto sperre = plattform::OrdnerSperre::nehmen(minecraft_ordner);
  if (!sperre) {
    // Another process (a second window, a dry run) holds the folder: said apart from a second
    // caller in this process, whose technik stays plain.
    if (sperre.error().ec == std::errc::operation_would_block) {
      auto f = fehler::laeuft_schon();
      f.technik += ": ein anderer Prozess arbeitet an " + anzeige(minecraft_ordner);
      return fehlschlag(std::move(f));
    }
    // A lock error we do not know: refused, rather than run beside another run unnoticed.
    return fehlschlag(fehler::schiefgegangen("Ordner-Sperre " + sperre.error().beschreibung()));
  }
  if (const auto& grund = sperre->ohne_sperre()) {
    sperre_hinweis_ = "auf diesem Dateisystem nicht möglich (" + grund->ec.message() +
                      "), der Lauf geht ohne weiter";
  }
  if (sperre->haelt()) {
    // A run killed mid-write leaves its temp file under a name no later write reuses; now that
    // no other run can be writing here, it goes.
    const auto spiel = spielordner_von(minecraft_ordner);
    for (const auto& ordner : {minecraft_ordner, spiel, spiel / "mods"})
      plattform::temp_reste_entfernen(ordner);
  }
  ordner_ = std::move(*sperre);
  return ok();
}

void EinzelLauf::sperre_eintragen(Protokoll& protokoll) const {
  if (!sperre_hinweis_.empty()) protokoll.eintragen("sperre", sperre_hinweis_);
}

EinzelLauf::~EinzelLauf() {
  // The folder first: a caller in this process that wins the flag next must find it free too.
  ordner_ = plattform::OrdnerSperre();
  if (haelt_) belegt.store(false, std::memory_order_release);
}

}  // namespace vilm
