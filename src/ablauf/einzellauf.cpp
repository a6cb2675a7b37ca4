#include <atomic>

#include "ablauf/einrichten.hpp"

namespace vilm {

namespace {
std::atomic<bool> belegt{false};
}

Resultat<EinzelLauf> EinzelLauf::nehmen() {
  if (belegt.exchange(true, std::memory_order_acq_rel)) return fehlschlag(fehler::laeuft_schon());
  return EinzelLauf();
}

EinzelLauf::~EinzelLauf() {
  if (haelt_) belegt.store(false, std::memory_order_release);
}

}  // namespace vilm
