// The five commands the page may call, and the progress event it hears.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "grundlage/konfiguration.hpp"
#include "grundlage/konstanten.hpp"
#include "launcher/speicher.hpp"

namespace vilm {

struct Zustand {
  std::string system;
  std::optional<std::string> minecraft_ordner;
  bool launcher_gefunden = false;
  std::vector<std::string> profil_dateien;
  bool installiert = false;
  bool neoforge_vorhanden = false;
  std::optional<std::string> spielordner;
  bool launcher_laeuft = false;
  Speicher speicher;
  std::uint32_t nachladen_mb = NACHLADEN_MB;
  std::string version;
  std::string minecraft_version;
  std::string neoforge_version;
  // Another process (a second window, a dry run) holds the Minecraft folder's lock: it is
  // working there right now.
  bool ordner_belegt = false;
};

// Looks at the disk afresh on every call; never fails.
Zustand zustand_ermitteln();
nlohmann::ordered_json als_json(const Zustand& z);

// How a call ended: `json` is the answer, or the rejection value (a Fehler object, or a plain
// string for the shell's own messages).
struct Antwort {
  bool erfolg = false;
  std::string json;

  friend bool operator==(const Antwort&, const Antwort&) = default;
};

// Where the commands deliver to. The window shell implements it; so do the tests.
class Senke {
 public:
  virtual ~Senke() = default;
  // Any thread; the shell carries it to its main thread.
  virtual void antworten(std::uint64_t ruf, Antwort a) = 0;
  // Any thread, any number of times; a failure to deliver is dropped.
  virtual void senden(std::string_view ereignis, std::string payload_json) = 0;
  // Ends the application with this exit code.
  virtual void beenden(int code) = 0;
  // An install run begins (true) or has ended (false); any thread, before the run's answer. The
  // shell may keep the system from slowing the program down meanwhile.
  virtual void arbeit(bool laeuft) { (void)laeuft; }
};

// Dispatch of page calls by name. zustand, entfernen, launcher_oeffnen and beenden answer before
// aufrufen returns; installieren runs on a worker thread and answers from there.
class Befehle {
 public:
  Befehle(Senke& senke, Konfiguration k);
  ~Befehle();  // waits for workers still running
  Befehle(const Befehle&) = delete;
  Befehle& operator=(const Befehle&) = delete;

  void aufrufen(std::uint64_t ruf, std::string_view befehl, const nlohmann::json& args);

  // True while an install run started here has not ended.
  bool laeuft_noch() const { return laufend_.load(std::memory_order_acquire) > 0; }

 private:
  void installieren(std::uint64_t ruf, const nlohmann::json& args);
  void entfernen(std::uint64_t ruf);
  void launcher_oeffnen(std::uint64_t ruf);
  void aufraeumen();

  Senke& senke_;
  Konfiguration k_;
  std::atomic<int> laufend_{0};

  struct Arbeiter {
    std::thread faden;
    std::shared_ptr<std::atomic<bool>> fertig;
  };
  std::mutex arbeiter_mutex_;
  std::list<Arbeiter> arbeiter_;
};

// The shell's own rejection texts.
std::string unbekannter_befehl(std::string_view befehl);
inline constexpr std::string_view REPARIEREN_FEHLT =
    "Das Argument „reparieren“ fehlt oder ist kein Wahrheitswert.";

}  // namespace vilm
