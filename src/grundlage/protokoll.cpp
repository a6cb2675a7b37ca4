#include "grundlage/protokoll.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace vilm {

namespace {

class KeinProtokoll final : public Protokoll {
 public:
  void eintragen(std::string_view, std::string_view) override {}
};

}  // namespace

Protokoll& kein_protokoll() {
  static KeinProtokoll nichts;
  return nichts;
}

Melden mit_protokoll(Melden melden, Protokoll& protokoll) {
  struct Letzte {
    std::mutex sperre;
    std::string zeile;
  };
  auto letzte = std::make_shared<Letzte>();
  return [melden = std::move(melden), &protokoll, letzte](const Fortschritt& f) {
    {
      std::string zeile = fortschritt_zeile(f);
      std::lock_guard halten(letzte->sperre);
      if (zeile != letzte->zeile) {
        protokoll.eintragen("fortschritt", zeile);
        letzte->zeile = std::move(zeile);
      }
    }
    if (melden) melden(f);
  };
}

}  // namespace vilm
