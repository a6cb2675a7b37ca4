// Drives the install run through the library, as the window's command does: prints every
// progress record as JSON (anteil included), then the Ergebnis or the Fehler as JSON.
//   e2e_bibliothek installieren|reparieren|probelauf <Minecraft-Ordner>
//   e2e_bibliothek beenden <Minecraft-Ordner> <Datei>
// "beenden" goes through the page's commands: `installieren` (repair), and once <Datei> exists
// `beenden`, which ends the program the way the window shell does.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "ablauf/einrichten.hpp"
#include "befehle/befehle.hpp"
#include "befehle/seitenformen.hpp"
#include "plattform/abbruch.hpp"
#include "programm/testbau.hpp"

namespace {

// The part of a window shell the commands see: answers and events as lines, and an end.
class Senke final : public vilm::Senke {
 public:
  void antworten(std::uint64_t ruf, vilm::Antwort a) override {
    std::lock_guard<std::mutex> h(m_);
    std::cout << "ANTWORT " << ruf << " " << a.json << std::endl;
  }
  void senden(std::string_view ereignis, std::string payload) override {
    std::lock_guard<std::mutex> h(m_);
    std::cout << "EREIGNIS " << ereignis << " " << payload << std::endl;
  }
  void beenden(int code) override {
    std::lock_guard<std::mutex> h(m_);
    code_ = code;
    cv_.notify_all();
  }
  int warten() {
    std::unique_lock<std::mutex> h(m_);
    cv_.wait(h, [this] { return code_ >= 0; });
    return code_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int code_ = -1;
};

int befehle_beenden(const vilm::Konfiguration& k, const std::filesystem::path& warte_auf) {
  Senke senke;
  vilm::Befehle befehle(senke, k);
  befehle.aufrufen(1, "installieren", nlohmann::json{{"reparieren", true}});
  std::error_code ec;
  while (!std::filesystem::exists(warte_auf, ec)) {
    if (!befehle.laeuft_noch()) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  befehle.aufrufen(2, "beenden", nlohmann::json::object());
  const int code = senke.warten();
  // What the window does once its loop has ended.
  if (befehle.laeuft_noch()) vilm::plattform::sofort_beenden(code, "beendet über die Seite");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string m = argc > 1 ? argv[1] : "";
  if (!(argc == 3 || (argc == 4 && m == "beenden"))) {
    std::cerr << "Aufruf: e2e_bibliothek installieren|reparieren|probelauf <Minecraft-Ordner>\n"
                 "       e2e_bibliothek beenden <Minecraft-Ordner> <Datei>\n";
    return 2;
  }
  auto k = vilm::testbau_konfiguration();
  if (!k) {
    std::cerr << k.error() << "\n";
    return 64;
  }
  if (m == "beenden") {
    ::setenv("VILM_TRONK_MC_ORDNER", argv[2], 1);
    return befehle_beenden(*k, argv[3]);
  }
  vilm::Modus modus = m == "reparieren"  ? vilm::Modus::Reparieren
                      : m == "probelauf" ? vilm::Modus::Probelauf
                                         : vilm::Modus::Installieren;
  std::mutex sperre;
  auto e = vilm::einrichten(*k, {argv[2], false, modus}, [&](const vilm::Fortschritt& f) {
    std::lock_guard<std::mutex> halten(sperre);
    std::cout << vilm::als_json_text(f) << "\n";
  });
  if (!e) {
    std::cout << "FEHLER " << vilm::als_json(e.error()).dump() << "\n";
    return 1;
  }
  std::cout << "ERGEBNIS " << vilm::als_json(*e).dump() << "\n";
  return 0;
}
