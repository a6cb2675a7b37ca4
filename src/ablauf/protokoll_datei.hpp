// The log file of one install, repair or removal, written line by line while the run goes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ablauf/einrichten.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/protokoll.hpp"
#include "plattform/abbruch.hpp"
#include "plattform/fd.hpp"
#include "plattform/plattform.hpp"

namespace vilm {

inline constexpr std::size_t PROTOKOLLE_BEHALTEN = 10;

// What the first lines of a log say about the run.
struct LaufKopf {
  std::string_view modus;   // "installieren", "reparieren", "probelauf", "entfernen"
  std::string_view aufruf;  // "fenster" or "probe"
  std::optional<std::filesystem::path> minecraft_ordner;
  bool launcher_pruefen = false;
};

std::string_view modus_name(Modus m);

// "YYYY-MM-DD_HH-MM-SS_<modus>.log"; a further log of the same second gets "-<nummer>" after
// the mode.
std::string protokoll_name(const plattform::Ortszeit& t, std::string_view modus, int nummer = 1);

// Which of `namen` go so that `behalten` logs stay, `eigenes` (the current run's log, newest for
// certain) always among them. Only names of this program's logs are ever chosen. The others
// rank by their start second, then the highest number; but a log dated more than a day after
// `eigenes` was written under a clock that ran ahead, so its place is unknown: such logs go
// before any other, or they would stay for good and push every new log out.
std::vector<std::string> alte_protokolle(const std::vector<std::string>& namen,
                                         std::size_t behalten, std::string_view eigenes);

// Creates a new log in `ordner` (and the folder), writes the head and removes the oldest logs
// beyond PROTOKOLLE_BEHALTEN. Each entry is written at once, never synced to disk; the last
// line says when the run ended, also when the program ends mid-run (closed, a signal): then the
// lines before it say so. Without a folder, or when nothing can be written, every entry is
// dropped: the log never stops a run.
class ProtokollDatei final : public Protokoll {
 public:
  ProtokollDatei(const std::optional<std::filesystem::path>& ordner, const LaufKopf& kopf);
  ~ProtokollDatei() override;
  ProtokollDatei(const ProtokollDatei&) = delete;
  ProtokollDatei& operator=(const ProtokollDatei&) = delete;

  void eintragen(std::string_view art, std::string_view text) override;
  const std::optional<std::filesystem::path>& datei() const { return datei_; }

 private:
  void schreiben(std::string_view art, std::string_view text);
  void schreiben_gesperrt(std::string_view art, std::string_view text);
  void ende_gesperrt();
  // The program ends mid-run: the outcome unless written, then the end line.
  void abschliessen(std::string_view grund);

  std::mutex sperre_;
  plattform::Fd fd_;
  bool ergebnis_da_ = false;
  bool abgeschlossen_ = false;
  std::unique_ptr<plattform::Abschluss> abschluss_;
  std::optional<std::filesystem::path> datei_;
  std::chrono::steady_clock::time_point beginn_;
};

// The run's outcome: "ok" with the result, or the Fehler member by member. Once the program is
// ending (ende_einleiten), a failure is the consequence of that: "abgebrochen" with the reason,
// and the failure as "folgefehler".
void ergebnis_eintragen(Protokoll& p, const Resultat<Ergebnis>& r);
void ergebnis_eintragen(Protokoll& p, const Resultat<void>& r);

}  // namespace vilm
