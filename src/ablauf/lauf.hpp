// One run's life, whoever starts it: the process-wide guard, the refusals before anything is
// touched, the folder lock, the log, the closing side's hold on the run, the outcome, and the
// release of all of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ablauf/einrichten.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/fortschritt.hpp"
#include "grundlage/konfiguration.hpp"

namespace vilm {

// What a run works on and who asked for it.
struct LaufZiel {
  std::string_view aufruf;                           // "fenster" or "probe"
  Resultat<std::filesystem::path> minecraft_ordner;  // or why there is none
  bool launcher_pruefen = false;
};

// The users an entry belongs to: its owner and, for a link, the owner of what it names; empty
// when nothing has that name.
using BesitzerVon = std::function<std::vector<std::uint32_t>(const std::filesystem::path&)>;

// A run as `benutzer` 0 (root) works only in folders of its own: the first of `ordner` that
// belongs to someone else (the folder itself, a link in its place or what that link names;
// a folder not there yet counts as the nearest folder above it that is) gives
// fehler::fremder_ordner. Any other user is refused nothing here: the system itself keeps it
// out of what is not its own.
Resultat<void> fremde_ordner_verweigern(std::uint32_t benutzer,
                                        const std::vector<std::filesystem::path>& ordner,
                                        const BesitzerVon& besitzer);

class Lauf {
 public:
  // The process-wide guard; fails at once with fehler::laeuft_schon() while another run of this
  // process holds it.
  static Resultat<Lauf> nehmen();

  // The refusals before anything is read or written: as root, a Minecraft, home, log or cache
  // folder that belongs to another user. Nothing is logged for a refusal.
  static Resultat<void> zulassen(const LaufZiel& ziel);

  // Install, repair or dry run: zulassen, the folder lock (another process on the folder is
  // refused without a log of its own), the log, the run registered with the closing side, the
  // outcome in the log. Blocks until the run has ended.
  Resultat<Ergebnis> einrichten(const Konfiguration& k, Modus modus, const LaufZiel& ziel,
                                Melden melden);
  // The removal, framed the same way.
  Resultat<void> entfernen(const LaufZiel& ziel);

  // True once the run's last step is done: from then on the run has succeeded, whatever ends
  // the program afterwards. Any thread.
  bool gelungen() const { return gelungen_->load(std::memory_order_acquire); }

 private:
  explicit Lauf(EinzelLauf waechter)
      : waechter_(std::move(waechter)), gelungen_(std::make_shared<std::atomic<bool>>(false)) {}

  EinzelLauf waechter_;
  std::shared_ptr<std::atomic<bool>> gelungen_;
};

}  // namespace vilm
