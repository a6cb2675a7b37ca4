#include "ablauf/laufordner.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "plattform/datei.hpp"
#include "profile/schnappschuss.hpp"

namespace vilm {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view NEU_ENDUNG = ".neu";
// A killed run's undo is a few profile files' "profiles" members.
constexpr std::size_t RUECKNAHME_HOECHSTENS = 64u << 20;

std::function<void(const fs::path&)>& zwischenschritt() {
  static std::function<void(const fs::path&)> f;
  return f;
}

// A folder not yet renamed to its name: "vilm-tronk-" and six characters, then ".neu".
bool neu_name(std::string_view name) {
  return name.ends_with(NEU_ENDUNG) && temp_name(name.substr(0, name.size() - NEU_ENDUNG.size()));
}

std::string liste(const std::vector<fs::path>& dateien) {
  std::string s;
  for (const auto& d : dateien) s += (s.empty() ? "" : ", ") + anzeige(d);
  return s.empty() ? "nichts" : s;
}

// The undo a killed run left in its folder. False when the folder must stay for a later sweep.
bool ruecknahme_anwenden(const fs::path& ordner, const fs::path& minecraft_ordner,
                         const std::vector<fs::path>& nicht_anfassen, Protokoll& protokoll) {
  // A folder of another user (the same name in a shared /tmp) names files that are not ours.
  if (!plattform::gehoert_mir(ordner)) return true;
  const fs::path datei = ordner / profil::RUECKNAHME_DATEI;
  auto text = plattform::ganz_lesen(datei, plattform::Verweis::nicht_folgen, RUECKNAHME_HOECHSTENS);
  if (!text) return true;
  const auto r = profil::ruecknahme_lesen(*text);
  if (!r) {
    protokoll.eintragen("ruecknahme", anzeige(datei) + ": unbrauchbar, nichts zurückgenommen");
    return true;
  }
  std::error_code ec;
  const bool eigener = fs::equivalent(r->minecraft_ordner, minecraft_ordner, ec);
  const auto ist_er = [&](const fs::path& o) {
    std::error_code fehler;
    return fs::equivalent(r->minecraft_ordner, o, fehler);
  };
  if (!eigener && std::any_of(nicht_anfassen.begin(), nicht_anfassen.end(), ist_er)) {
    protokoll.eintragen("ruecknahme", anzeige(ordner) + ": für " + anzeige(r->minecraft_ordner) +
                                          ", bleibt für einen Lauf dort");
    return false;
  }
  // First nothing of that run may write any more.
  const std::size_t beendet = plattform::prozesse_im_ordner_beenden(ordner, r->gruppe);

  std::optional<plattform::OrdnerSperre> fremd;
  if (!eigener) {
    auto sperre = plattform::OrdnerSperre::nehmen(r->minecraft_ordner);
    if (!sperre) {
      protokoll.eintragen("ruecknahme", anzeige(ordner) + ": " + anzeige(r->minecraft_ordner) +
                                            " ist belegt, später");
      return false;
    }
    fremd = std::move(*sperre);
  }
  std::vector<fs::path> geschrieben;
  auto z = profil::zurueckschreiben(r->schnappschuesse, NEOFORGE_VERSIONS_ID, protokoll,
                                    "nach einem abgebrochenen Lauf", &geschrieben);
  protokoll.eintragen("ruecknahme",
                      anzeige(ordner) + ": " + std::to_string(beendet) +
                          " Prozesse beendet, zurückgeschrieben: " + liste(geschrieben));
  if (!z) {
    protokoll.eintragen("ruecknahme", z.error().technik);
    return false;
  }
  return true;
}

}  // namespace

bool temp_name(std::string_view name) {
  if (name.size() != TEMP_PRAEFIX.size() + 6 || !name.starts_with(TEMP_PRAEFIX)) return false;
  return std::all_of(name.begin() + TEMP_PRAEFIX.size(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

void laufordner_zwischenschritt_setzen(std::function<void(const fs::path&)> f) {
  zwischenschritt() = std::move(f);
}

Resultat<Laufordner> laufordner_anlegen(const fs::path& basis) {
  for (int versuch = 0; versuch < 10; ++versuch) {
    auto neu = plattform::einmalig_anlegen(
        [&](int) {
          return basis / (std::string(TEMP_PRAEFIX) + plattform::einmaliger_teil() +
                          std::string(NEU_ENDUNG));
        },
        plattform::Eintrag::Ordner);
    if (!neu && neu.error().ec != std::errc::file_exists)
      return fehlschlag(fehler::nichts_gespeichert("Temp-Ordner: " + neu.error().ec.message()));
    if (!neu) break;
    const fs::path vorlaeufig = neu->pfad;
    fs::path endgueltig = vorlaeufig;
    endgueltig.replace_extension();
    if (zwischenschritt()) zwischenschritt()(vorlaeufig);

    // Another run's sweep may have taken it in this moment: then it is busy or gone, and
    // another name is tried. Where no lock works at all, none is held, and no sweep takes the
    // folder either.
    auto sperre = plattform::OrdnerSperre::nehmen(vorlaeufig);
    if (!sperre) {
      // Busy: the sweep that holds it removes it. Any other error: nobody could remove it later.
      std::error_code ec;
      if (sperre.error().ec != std::errc::operation_would_block) fs::remove(vorlaeufig, ec);
      continue;
    }
    if (sperre->haelt() ? !sperre->steht_unter(vorlaeufig) : !sperre->ohne_sperre()) continue;
    if (auto u = plattform::umbenennen_ohne_ersetzen(vorlaeufig, endgueltig); !u) {
      std::error_code ec;
      fs::remove(vorlaeufig, ec);
      if (const int e = u.error().ec.value(); e == EEXIST || e == ENOENT) continue;
      return fehlschlag(fehler::nichts_gespeichert("Temp-Ordner: " + u.error().ec.message()));
    }
    if (sperre->haelt() && !sperre->steht_unter(endgueltig)) continue;
    return Laufordner{endgueltig, std::move(*sperre)};
  }
  return fehlschlag(fehler::nichts_gespeichert("Temp-Ordner: kein freier Name"));
}

void temp_reste_wegraeumen(const fs::path& minecraft_ordner, Protokoll& protokoll,
                           const std::vector<fs::path>& nicht_anfassen) {
  std::vector<fs::path> basen;
  std::error_code ec;
  if (fs::path t = fs::temp_directory_path(ec); !ec) basen.push_back(fs::absolute(t, ec));
  if (auto cache = plattform::cache_ordner()) basen.push_back(fs::absolute(*cache, ec));
  for (const auto& basis : basen) {
    std::vector<fs::path> kandidaten, unfertige;
    for (fs::directory_iterator it(basis, ec), ende; !ec && it != ende; it.increment(ec)) {
      std::error_code typ;
      if (it->symlink_status(typ).type() != fs::file_type::directory) continue;
      const std::string name = it->path().filename().string();
      if (temp_name(name)) kandidaten.push_back(it->path());
      if (neu_name(name)) unfertige.push_back(it->path());
    }
    // A folder killed before it got its name is empty; one a live run is naming is locked.
    for (const auto& ordner : unfertige) {
      auto sperre = plattform::OrdnerSperre::nehmen(ordner);
      if (!sperre || !sperre->haelt()) continue;
      std::error_code weg;
      fs::remove(ordner, weg);
    }
    for (const auto& ordner : kandidaten) {
      auto sperre = plattform::OrdnerSperre::nehmen(ordner);
      if (!sperre || !sperre->haelt()) continue;
      if (!ruecknahme_anwenden(ordner, minecraft_ordner, nicht_anfassen, protokoll)) continue;
      std::error_code weg;
      fs::remove_all(ordner, weg);
      protokoll.eintragen("temp_rest", anzeige(ordner) + (weg ? ": " + weg.message() : ""));
    }
  }
}

}  // namespace vilm
