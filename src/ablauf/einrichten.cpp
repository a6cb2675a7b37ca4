#include "ablauf/einrichten.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

#include "ablauf/laufordner.hpp"
#include "ablauf/spielordner.hpp"
#include "grundlage/base64.hpp"
#include "grundlage/utf8.hpp"
#include "laden/http.hpp"
#include "laden/java.hpp"
#include "laden/schritte.hpp"
#include "launcher/orte.hpp"
#include "neoforge/neoforge.hpp"
#include "plattform/abbruch.hpp"
#include "plattform/datei.hpp"
#include "plattform/plattform.hpp"
#include "profile/profil_datei.hpp"
#include "profile/unser_profil.hpp"
#include "server_liste/server_liste.hpp"

namespace vilm {

namespace fs = std::filesystem;

// Where the run's folder goes: the system's temporary folder, unless it is mounted without
// the right to execute, for java must start from there. Then the user's cache folder.
Resultat<fs::path> temp_basis(const std::function<bool(const fs::path&)>& ausfuehren_erlaubt) {
  std::error_code ec;
  fs::path basis = fs::temp_directory_path(ec);
  if (ec) return fehlschlag(fehler::nichts_gespeichert("Temp-Ordner: " + ec.message()));
  basis = fs::absolute(basis, ec);
  if (ec) return fehlschlag(fehler::nichts_gespeichert("Temp-Ordner: " + ec.message()));
  if (ausfuehren_erlaubt(basis)) return basis;
  auto cache = plattform::cache_ordner();
  if (!cache) return basis;
  fs::path ersatz = fs::absolute(*cache, ec);
  if (ec) return basis;
  if (fs::create_directories(ersatz, ec)) {
    fs::permissions(ersatz, fs::perms::owner_all, ec);
  }
  if (!fs::is_directory(ersatz, ec) || !ausfuehren_erlaubt(ersatz)) return basis;
  return ersatz;
}

namespace {

// Where this user's launchers keep their folders: a run on another folder (the dry run) writes
// nothing there.
std::vector<fs::path> echte_minecraft_ordner() {
  std::vector<fs::path> echte = moegliche_minecraft_ordner();
  if (auto m = minecraft_ordner_finden()) echte.push_back(std::move(*m));
  return echte;
}

// The run's private folder; gone however the run ends, also when the program is closed
// mid-run (the removal is the run's registered cleanup). Locked for its whole life, so that the
// next run knows it is not a killed run's.
class TempOrdner {
 public:
  static Resultat<TempOrdner> anlegen(plattform::Abbruch& abbruch, Protokoll& protokoll) {
    VILM_HOLEN(const fs::path basis, temp_basis());
    VILM_HOLEN(auto neu, laufordner_anlegen(basis));
    return TempOrdner(neu.pfad, std::move(neu.sperre), abbruch, protokoll);
  }

  const fs::path& pfad() const { return pfad_; }

 private:
  TempOrdner(fs::path p, plattform::OrdnerSperre sperre, plattform::Abbruch& abbruch,
             Protokoll& protokoll)
      : pfad_(p),
        sperre_(std::move(sperre)),
        weg_(abbruch.anmelden([p, &protokoll] { entfernen(p, protokoll); })) {}

  static void entfernen(const fs::path& p, Protokoll& protokoll) {
    // The closing side waits for the unpack before this; a writer stuck past that wait can still
    // finish a file inside (never re-create the folder), which a second pass takes.
    std::error_code ec;
    for (int versuch = 0; versuch < 3; ++versuch) {
      fs::remove_all(p, ec);
      if (!ec) break;
    }
    protokoll.eintragen("temp_ordner", anzeige(p) + (ec ? ": " + ec.message() : ": gelöscht"));
  }

  fs::path pfad_;
  // Given up only after the folder is gone (members go in reverse order).
  plattform::OrdnerSperre sperre_;
  plattform::Abbruch::Aufgabe weg_;
};

// The folder as given, made absolute against the current folder once: the installer runs in
// the temporary folder, and the profile's gameDir must not depend on where we were started.
Resultat<fs::path> absolut(const fs::path& ordner) {
  std::error_code ec;
  fs::path a = fs::absolute(ordner, ec);
  if (ec || ordner.empty()) {
    return fehlschlag(fehler::launcher_nicht_gefunden("Ordner fehlt: " + anzeige(ordner)));
  }
  fs::path ohne_punkte;
  for (const auto& teil : a) {
    if (teil != "." && !teil.empty()) ohne_punkte /= teil;
  }
  return ohne_punkte;
}

Fehler abgebrochen() {
  return fehler::schiefgegangen("Programm wird beendet");
}

Resultat<void> automodpack_schritt(const Schritte& s, const fs::path& spielordner) {
  const Konfiguration& k = s.k;
  Protokoll& protokoll = s.protokoll;
  const SchrittMelder melde = s.melder(Schritt::Automodpack);
  melde(SchrittZustand::Laeuft, "Prüfe AutoModpack …");
  const fs::path mods = spielordner / "mods";
  VILM_PRUEFEN(mods_ordner_anlegen(mods));

  const fs::path jar = mods / AUTOMODPACK_DATEI;
  const std::string soll = hex_normalisiert(k.automodpack_pruefsumme.hex);
  if (auto ist = datei_pruefsumme(jar, k.automodpack_pruefsumme.algorithmus); ist && *ist == soll) {
    protokoll.eintragen("automodpack", anzeige(jar) + ": schon da und aktuell");
    melde(SchrittZustand::Fertig, "AutoModpack ist schon da und aktuell.");
    return ok();
  }

  const fs::path download = s.temp_ordner / AUTOMODPACK_DATEI;
  VILM_PRUEFEN(datei_holen(s.client, k.modrinth_cdn + std::string(AUTOMODPACK_PFAD), download,
                           k.automodpack_pruefsumme, ladefortschritt(melde, "Lade AutoModpack …"))
                   .map_error(als_fehler_fuer("AutoModpack")));
  VILM_PRUEFEN(automodpack_platzieren(download, mods));
  protokoll.eintragen("automodpack", anzeige(jar) + ": in mods gelegt");
  melde(SchrittZustand::Fertig, "AutoModpack liegt bereit.");
  return ok();
}

// Step 0, before anything is written: the folder as given, absolute, there, and nameable in the
// profile.
Resultat<fs::path> ordner_pruefen(const fs::path& ordner_wie_gegeben) {
  std::error_code ec;
  VILM_HOLEN(fs::path minecraft_ordner, absolut(ordner_wie_gegeben));
  if (!fs::is_directory(minecraft_ordner, ec)) {
    return fehlschlag(
        fehler::launcher_nicht_gefunden("Ordner fehlt: " + anzeige(minecraft_ordner)));
  }
  // The profile names the game folder as text: a path that is no text would name a folder that
  // does not exist, and the launcher would quietly start the game in an empty one.
  if (const auto stelle = utf8_fehlerstelle(minecraft_ordner.native())) {
    const auto byte = static_cast<unsigned char>(minecraft_ordner.native()[*stelle]);
    const std::string wert = "0x" + als_hex(&byte, 1, HexSchrift::gross);
    return fehlschlag(fehler::ordnername_unbrauchbar(mit_ursache(
        anzeige(minecraft_ordner), "Pfad ist kein gültiges UTF-8 (Byte " +
                                       std::to_string(*stelle + 1) + ": " + wert +
                                       "), das Profil könnte den Spielordner nicht nennen")));
  }
  return minecraft_ordner;
}

// Step 0 as well: the launcher's profile files, there and readable, with the launcher closed.
Resultat<std::vector<fs::path>> profil_dateien_pruefen(const fs::path& minecraft_ordner,
                                                       bool launcher_pruefen,
                                                       Protokoll& protokoll) {
  std::vector<fs::path> profil_dateien = profil_dateien_finden(minecraft_ordner);
  if (profil_dateien.empty()) {
    return fehlschlag(fehler::launcher_nicht_gefunden("weder " + std::string(PROFIL_DATEI) +
                                                      " noch " + std::string(PROFIL_DATEI_STORE) +
                                                      " in " + anzeige(minecraft_ordner)));
  }
  if (launcher_pruefen && launcher_laeuft_pruefen(protokoll))
    return fehlschlag(fehler::launcher_offen());
  for (const auto& datei : profil_dateien) VILM_PRUEFEN(profil::lesen(datei));
  return profil_dateien;
}

// Java and NeoForge as the mode and the folder ask for; true when NeoForge was set up anew.
Resultat<bool> neoforge_schritte(const Schritte& s, Modus modus) {
  const auto luecke = neoforge_luecke(s.minecraft_ordner, NEOFORGE_VERSIONS_ID);
  const bool vorhanden = !luecke;
  s.protokoll.eintragen("neoforge", vorhanden ? "schon da" : "nicht da: " + *luecke);

  const SchrittMelder java_melde = s.melder(Schritt::Java);
  const SchrittMelder neoforge_melde = s.melder(Schritt::Neoforge);
  switch (schritte_waehlen(modus, vorhanden)) {
    case SchrittWahl::Ausfuehren: {
      VILM_HOLEN(const fs::path java, java_besorgen(s));
      if (s.abgebrochen()) return fehlschlag(abgebrochen());
      VILM_PRUEFEN(neoforge_einrichten(s, java));
      return true;
    }
    case SchrittWahl::SchonDa:
      java_melde(SchrittZustand::Uebersprungen, "Schon da – nicht nötig.");
      neoforge_melde(SchrittZustand::Uebersprungen,
                     "NeoForge " + std::string(NEOFORGE_VERSION) + " ist schon eingerichtet.");
      break;
    case SchrittWahl::Ausgelassen:
      java_melde(SchrittZustand::Uebersprungen, "Im Probelauf ausgelassen.");
      neoforge_melde(SchrittZustand::Uebersprungen, "Im Probelauf ausgelassen.");
      break;
  }
  return false;
}

// The game folder's own files, then our profile in every profile file; gives the memory the
// profile's Java arguments are for.
Resultat<Speicher> profil_schritt(const Schritte& s, const fs::path& spielordner,
                                  bool launcher_pruefen) {
  const Konfiguration& k = s.k;
  Protokoll& protokoll = s.protokoll;
  const SchrittMelder melde = s.melder(Schritt::Profil);
  melde(SchrittZustand::Laeuft, "Trage Vilm-Tronk im Launcher ein …");
  const Speicher speicher = speicher_bemessen(speicher_messen());
  const std::string args = java_args(speicher);
  VILM_PRUEFEN(server_liste_schreiben(spielordner, k.server, base64(k.server_icon), protokoll));
  VILM_PRUEFEN(options_schreiben(spielordner, protokoll));
  VILM_PRUEFEN(lies_mich_schreiben(spielordner, k));
  if (launcher_pruefen && launcher_laeuft_pruefen(protokoll))
    return fehlschlag(fehler::launcher_offen());
  if (s.abgebrochen()) return fehlschlag(abgebrochen());

  const profil::ProfilWerte werte{profil::zeitstempel_jetzt(), anzeige(spielordner), args,
                                  base64(k.profil_icon)};
  VILM_PRUEFEN(profil::ueberall_eintragen(s.profil_dateien, werte, protokoll));
  melde(SchrittZustand::Fertig, "Profil „" + std::string(PROFIL_NAME) + "“ mit " +
                                    std::to_string(speicher.xmx_gb) + " GB Speicher.");
  return speicher;
}

Resultat<Ergebnis> lauf(const Konfiguration& k, const Auftrag& auftrag, Melden melden,
                        plattform::Abbruch& abbruch, Protokoll& protokoll) {
  const bool launcher_pruefen = auftrag.launcher_pruefen;
  VILM_HOLEN(const fs::path minecraft_ordner, ordner_pruefen(auftrag.minecraft_ordner));
  VILM_HOLEN(const std::vector<fs::path> profil_dateien,
             profil_dateien_pruefen(minecraft_ordner, launcher_pruefen, protokoll));
  for (const auto& datei : profil_dateien) protokoll.eintragen("profil_datei", anzeige(datei));

  VILM_HOLEN(const HttpClientPtr client, client_bauen(k, &abbruch, protokoll));
  temp_reste_wegraeumen(minecraft_ordner, protokoll,
                        launcher_pruefen ? std::vector<fs::path>{} : echte_minecraft_ordner());
  VILM_HOLEN(const TempOrdner temp, TempOrdner::anlegen(abbruch, protokoll));
  protokoll.eintragen("temp_ordner", anzeige(temp.pfad()));

  const Schritte s{.k = k,
                   .client = *client,
                   .temp_ordner = temp.pfad(),
                   .minecraft_ordner = minecraft_ordner,
                   .profil_dateien = profil_dateien,
                   .melden = std::move(melden),
                   .abbruch = &abbruch,
                   .protokoll = protokoll};
  Ergebnis e;
  VILM_HOLEN(e.neoforge_neu, neoforge_schritte(s, auftrag.modus));

  if (abbruch.gesetzt()) return fehlschlag(abgebrochen());
  const fs::path spielordner = spielordner_von(minecraft_ordner);
  VILM_PRUEFEN(automodpack_schritt(s, spielordner));

  // Nothing more is written once the program is closing.
  if (abbruch.gesetzt()) return fehlschlag(abgebrochen());
  VILM_HOLEN(e.speicher, profil_schritt(s, spielordner, launcher_pruefen));
  e.java_args = java_args(e.speicher);

  s.melder(Schritt::Fertig)(SchrittZustand::Fertig, "Alles bereit!");
  e.spielordner = anzeige(spielordner);
  for (const auto& d : profil_dateien) e.profil_dateien.push_back(anzeige(d));
  return e;  // the temporary folder goes with `temp`
}

}  // namespace

SchrittWahl schritte_waehlen(Modus modus, bool neoforge_vorhanden) {
  switch (modus) {
    case Modus::Reparieren:
      return SchrittWahl::Ausfuehren;
    case Modus::Installieren:
      return neoforge_vorhanden ? SchrittWahl::SchonDa : SchrittWahl::Ausfuehren;
    case Modus::Probelauf:
      return neoforge_vorhanden ? SchrittWahl::SchonDa : SchrittWahl::Ausgelassen;
  }
  return SchrittWahl::Ausgelassen;
}

nlohmann::ordered_json als_json(const Ergebnis& e) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["spielordner"] = e.spielordner;
  j["profil_dateien"] = e.profil_dateien;
  j["java_args"] = e.java_args;
  j["speicher"] = als_json(e.speicher);
  j["neoforge_neu"] = e.neoforge_neu;
  j["nachladen_mb"] = e.nachladen_mb;
  return j;
}

Resultat<Ergebnis> einrichten(const Konfiguration& k, const Auftrag& auftrag, Melden melden,
                              Protokoll& protokoll) {
  // The run is reachable for the closing side until it has left lauf() with everything it owns.
  try {
    plattform::LaufAnmeldung anmeldung;
    return einrichten(k, auftrag, std::move(melden), protokoll, anmeldung.abbruch());
  } catch (const std::exception& e) {
    return fehlschlag(fehler::schiefgegangen(e.what()));
  }
}

Resultat<Ergebnis> einrichten(const Konfiguration& k, const Auftrag& auftrag, Melden melden,
                              Protokoll& protokoll, plattform::Abbruch& abbruch) {
  // Library exceptions (allocation, file system) end the run like any other failure.
  try {
    return lauf(k, auftrag, mit_protokoll(std::move(melden), protokoll), abbruch, protokoll);
  } catch (const std::exception& e) {
    return fehlschlag(fehler::schiefgegangen(e.what()));
  }
}

}  // namespace vilm
