#include "ablauf/lauf.hpp"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "ablauf/entfernen.hpp"
#include "ablauf/protokoll_datei.hpp"
#include "grundlage/utf8.hpp"
#include "plattform/abbruch.hpp"
#include "plattform/datei.hpp"
#include "plattform/plattform.hpp"

namespace vilm {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint32_t> besitzer_auf_platte(const fs::path& p) {
  std::vector<std::uint32_t> besitzer;
  const auto selbst = plattform::eigner_von(p, plattform::Verweis::nicht_folgen);
  if (!selbst) return besitzer;
  besitzer.push_back(selbst->uid);
  if (const auto ziel = plattform::eigner_von(p, plattform::Verweis::folgen))
    besitzer.push_back(ziel->uid);
  return besitzer;
}

std::string benutzer_text(std::uint32_t uid) {
  const std::string nummer = "uid " + std::to_string(uid);
  const auto name = plattform::benutzer_name(uid);
  return name ? *name + " (" + nummer + ")" : nummer;
}

// The frame every run shares: refusals, lock, log, outcome. `tun` gets the log.
template <class T, class Tun>
Resultat<T> gerahmt(EinzelLauf& waechter, std::string_view modus, const LaufZiel& ziel, Tun&& tun) {
  VILM_PRUEFEN(Lauf::zulassen(ziel));
  const auto& m = ziel.minecraft_ordner;
  // Refused because another process works on this folder: nothing was touched, so no log
  // of its own (a few clicks would push the one telling log out of the kept ones).
  if (m) VILM_PRUEFEN(waechter.ordner_sperren(*m));
  ProtokollDatei protokoll(
      plattform::protokoll_ordner(),
      {modus, ziel.aufruf, m ? std::optional(*m) : std::nullopt, ziel.launcher_pruefen});
  waechter.sperre_eintragen(protokoll);
  if (!m) {
    ergebnis_eintragen(protokoll, Resultat<void>(fehlschlag(m.error())));
    return fehlschlag(m.error());
  }
  return tun(*m, protokoll);
}

}  // namespace

Resultat<void> fremde_ordner_verweigern(std::uint32_t benutzer, const std::vector<fs::path>& ordner,
                                        const BesitzerVon& besitzer) {
  if (benutzer != 0) return ok();
  for (const auto& o : ordner) {
    for (fs::path p = o;; p = p.parent_path()) {
      const auto wem = besitzer(p);
      for (const auto uid : wem) {
        if (uid != benutzer) {
          return fehlschlag(fehler::fremder_ordner(mit_ursache(
              anzeige(p), "gehört " + benutzer_text(uid) + ", der Installer läuft als root")));
        }
      }
      if (!wem.empty() || p == p.parent_path() || p.parent_path().empty()) break;
    }
  }
  return ok();
}

Resultat<Lauf> Lauf::nehmen() {
  VILM_HOLEN(auto waechter, EinzelLauf::nehmen());
  return Lauf(std::move(waechter));
}

Resultat<void> Lauf::zulassen(const LaufZiel& ziel) {
  std::vector<fs::path> ordner;
  std::error_code ec;
  if (ziel.minecraft_ordner) {
    // A relative folder is judged where it is: the folders above it count once it is absent.
    fs::path m = fs::absolute(*ziel.minecraft_ordner, ec);
    ordner.push_back(ec ? *ziel.minecraft_ordner : m);
  }
  for (const auto& o :
       {plattform::heimordner(), plattform::protokoll_ordner(), plattform::cache_ordner()}) {
    if (o) ordner.push_back(*o);
  }
  return fremde_ordner_verweigern(plattform::effektiver_benutzer(), ordner, besitzer_auf_platte);
}

Resultat<Ergebnis> Lauf::einrichten(const Konfiguration& k, Modus modus, const LaufZiel& ziel,
                                    Melden melden) {
  auto lauf = [&](const fs::path& m, Protokoll& protokoll) -> Resultat<Ergebnis> {
    // The outcome is in the log, and the run counts as succeeded, before the closing side learns
    // that the run has ended: a signal after the last step only ends the program.
    try {
      plattform::LaufAnmeldung anmeldung;
      auto r = ::vilm::einrichten(k, {m, ziel.launcher_pruefen, modus}, std::move(melden),
                                  protokoll, anmeldung.abbruch());
      ergebnis_eintragen(protokoll, r);
      if (r) gelungen_->store(true, std::memory_order_release);
      return r;
    } catch (const std::exception& e) {
      Resultat<Ergebnis> r = fehlschlag(fehler::schiefgegangen(e.what()));
      ergebnis_eintragen(protokoll, r);
      return r;
    }
  };
  return gerahmt<Ergebnis>(waechter_, modus_name(modus), ziel, lauf);
}

Resultat<void> Lauf::entfernen(const LaufZiel& ziel) {
  auto entfernen = [&](const fs::path& m, Protokoll& protokoll) -> Resultat<void> {
    auto r = ::vilm::entfernen(m, ziel.launcher_pruefen, protokoll);
    ergebnis_eintragen(protokoll, r);
    if (r) gelungen_->store(true, std::memory_order_release);
    return r;
  };
  return gerahmt<void>(waechter_, "entfernen", ziel, entfernen);
}

}  // namespace vilm
