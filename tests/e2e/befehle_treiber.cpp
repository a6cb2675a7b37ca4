// Drives the window's commands without a window, as the page calls them: "installieren",
// "reparieren" or "entfernen" through the command handler with the test build's configuration.
// The Minecraft folder comes from VILM_TRONK_MC_ORDNER, as in the window tests. Prints every
// event, then "ANTWORT ok|abgelehnt <json>".
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "befehle/befehle.hpp"
#include "programm/testbau.hpp"

namespace {

class Senke final : public vilm::Senke {
 public:
  void antworten(std::uint64_t, vilm::Antwort a) override {
    std::lock_guard s(m_);
    antwort_ = std::move(a);
    cv_.notify_all();
  }
  void senden(std::string_view ereignis, std::string payload) override {
    std::lock_guard s(m_);
    std::cout << ereignis << " " << payload << "\n";
  }
  void beenden(int) override {}
  vilm::Antwort warte() {
    std::unique_lock s(m_);
    cv_.wait(s, [&] { return antwort_.has_value(); });
    return *antwort_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<vilm::Antwort> antwort_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string befehl = argc == 2 ? argv[1] : "";
  if (befehl != "installieren" && befehl != "reparieren" && befehl != "entfernen") {
    std::cerr << "Aufruf: e2e_befehle installieren|reparieren|entfernen\n";
    return 2;
  }
  auto k = vilm::testbau_konfiguration();
  if (!k) {
    std::cerr << k.error() << "\n";
    return 64;
  }
  Senke senke;
  vilm::Antwort a;
  {
    vilm::Befehle b(senke, *k);
    nlohmann::json args = nlohmann::json::object();
    if (befehl != "entfernen") args["reparieren"] = befehl == "reparieren";
    b.aufrufen(1, befehl == "entfernen" ? "entfernen" : "installieren", args);
    a = senke.warte();
  }
  std::cout << "ANTWORT " << (a.erfolg ? "ok " : "abgelehnt ") << a.json << "\n";
  return a.erfolg ? 0 : 1;
}
