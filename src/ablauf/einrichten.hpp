// The install run: checks, java, neoforge, automodpack, profil, fertig.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "grundlage/fehler.hpp"
#include "grundlage/fortschritt.hpp"
#include "grundlage/konfiguration.hpp"
#include "grundlage/konstanten.hpp"
#include "grundlage/protokoll.hpp"
#include "launcher/speicher.hpp"
#include "plattform/plattform.hpp"

namespace vilm {

namespace plattform {
class Abbruch;
}

enum class Modus : std::uint8_t { Installieren = 0, Reparieren = 1, Probelauf = 2 };

struct Ergebnis {
  std::string spielordner;
  std::vector<std::string> profil_dateien;
  std::string java_args;
  Speicher speicher;
  bool neoforge_neu = false;
  std::uint32_t nachladen_mb = NACHLADEN_MB;
};

// Members in order: spielordner, profil_dateien, java_args, speicher, neoforge_neu, nachladen_mb.
nlohmann::ordered_json als_json(const Ergebnis& e);

// What happens to the Java and NeoForge steps: the only place the mode is consulted.
enum class SchrittWahl { Ausfuehren, SchonDa, Ausgelassen };
SchrittWahl schritte_waehlen(Modus modus, bool neoforge_vorhanden);

// What one install run works on.
struct Auftrag {
  std::filesystem::path minecraft_ordner;
  bool launcher_pruefen = false;
  Modus modus = Modus::Installieren;
};

// Blocks until the run has ended; melden may be called from other threads meanwhile. Progress,
// downloads and the NeoForge installer's output go into `protokoll` as well.
Resultat<Ergebnis> einrichten(const Konfiguration& k, const Auftrag& auftrag, Melden melden,
                              Protokoll& protokoll = kein_protokoll());
// The same for a caller that holds the run's registration with the closing side (Lauf).
Resultat<Ergebnis> einrichten(const Konfiguration& k, const Auftrag& auftrag, Melden melden,
                              Protokoll& protokoll, plattform::Abbruch& abbruch);

// The folder a run's temporary folder goes into. `ausfuehren_erlaubt` tells whether programs may
// start from a folder (false where its file system is mounted noexec).
Resultat<std::filesystem::path> temp_basis(const std::function<bool(const std::filesystem::path&)>&
                                               ausfuehren_erlaubt = plattform::ausfuehren_erlaubt);

// The single-run guard shared by installing and removing: one process-wide atomic flag, and for
// the Minecraft folder a lock that other processes see. No waiting. Holding the value holds both.
class EinzelLauf {
 public:
  static Resultat<EinzelLauf> nehmen();  // fails with fehler::laeuft_schon()
  // Another process (a second window, a dry run) working on the same folder fails this with
  // fehler::laeuft_schon(), an unexpected lock error with fehler::schiefgegangen(). A file
  // system that cannot lock at all (NFS without its lock service and the like) is no reason to
  // refuse: the run goes on without the lock, and sperre_eintragen says so in its log. Taking it
  // also clears the temp files a killed run left there.
  Resultat<void> ordner_sperren(const std::filesystem::path& minecraft_ordner);
  void sperre_eintragen(Protokoll& protokoll) const;

  EinzelLauf(EinzelLauf&& o) noexcept
      : haelt_(o.haelt_),
        ordner_(std::move(o.ordner_)),
        sperre_hinweis_(std::move(o.sperre_hinweis_)) {
    o.haelt_ = false;
  }
  EinzelLauf& operator=(EinzelLauf&&) = delete;
  EinzelLauf(const EinzelLauf&) = delete;
  ~EinzelLauf();

 private:
  EinzelLauf() = default;
  bool haelt_ = true;
  plattform::OrdnerSperre ordner_;
  std::string sperre_hinweis_;
};

}  // namespace vilm
