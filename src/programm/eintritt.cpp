#include "programm/eintritt.hpp"

#include <cstdio>

#include "plattform/abbruch.hpp"
#include "probe/probe.hpp"
#ifdef VILM_MIT_FENSTER
#include "fenster/fenster.hpp"
#endif

namespace vilm {

std::vector<std::string> argumente(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

int programm_starten(const std::vector<std::string>& args, const Konfiguration& k) {
  plattform::signale_zuruecksetzen();
  plattform::sigpipe_abfangen();
  // Answered before any mode: no window, no display needed.
  if (auto code = hilfe_oder_version(args)) return *code;
  if (probe_gewaehlt(args)) return probe_ausfuehren(args, k);
#ifdef VILM_MIT_FENSTER
  return fenster_starten(k);
#else
  std::fputs(
      "Vilm-Tronk: Diese Ausgabe ist ohne Fenster gebaut. Nur der Trockenmodus geht:\n"
      "  --probe <Minecraft-Ordner> [--mit-neoforge]\n",
      stderr);
  return 1;
#endif
}

}  // namespace vilm
