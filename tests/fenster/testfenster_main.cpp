// The program's window with test download addresses: fenster-testfenster [base URL].
#include "fenster/fenster.hpp"

int main(int argc, char** argv) {
  vilm::Konfiguration k = vilm::release_konfiguration();
  if (argc > 1) {
    k.adoptium_api = k.neoforge_maven = k.modrinth_cdn = argv[1];
    k.verbindungs_timeout = k.lese_timeout = std::chrono::seconds(600);
  }
  return vilm::fenster_starten(k);
}
