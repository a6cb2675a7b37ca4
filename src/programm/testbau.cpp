// The test build: the same program, its outside addresses and pins taken from the environment.
#include <cstdio>

#include "programm/eintritt.hpp"
#include "programm/testbau.hpp"

int main(int argc, char** argv) {
  auto k = vilm::testbau_konfiguration();
  if (!k) {
    std::fprintf(stderr, "vilm-tronk-testbau: %s\n", k.error().c_str());
    return 64;
  }
  return vilm::programm_starten(vilm::argumente(argc, argv), *k);
}
