#include "programm/eintritt.hpp"

int main(int argc, char** argv) {
  return vilm::programm_starten(vilm::argumente(argc, argv), vilm::release_konfiguration());
}
