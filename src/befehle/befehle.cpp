#include "befehle/befehle.hpp"

#include <exception>
#include <utility>

#include "ablauf/einrichten.hpp"
#include "ablauf/lauf.hpp"
#include "befehle/seitenformen.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/fortschritt.hpp"
#include "grundlage/utf8.hpp"
#include "launcher/orte.hpp"
#include "plattform/plattform.hpp"

namespace vilm {

namespace {

Antwort abgelehnt(const Fehler& f) {
  return {false, json_kompakt(als_json(f))};
}
Antwort abgelehnt_text(std::string_view s) {
  return {false, json_kompakt(nlohmann::ordered_json(std::string(s)))};
}
const Antwort NULL_ANTWORT{true, "null"};

// Asks for the lock the way a run takes it and lets go at once; only a lock someone else holds
// counts, a folder that cannot be locked at all is nobody's.
bool ordner_belegt_pruefen(const std::filesystem::path& minecraft_ordner) {
  auto sperre = plattform::OrdnerSperre::nehmen(minecraft_ordner);
  return !sperre && sperre.error().ec == std::errc::operation_would_block;
}

}  // namespace

Zustand zustand_ermitteln() {
  Zustand z;
  z.system = plattform::SYSTEM_NAME;
  if (auto m = minecraft_ordner_finden()) {
    z.minecraft_ordner = anzeige(*m);
    auto dateien = profil_dateien_finden(*m);
    z.launcher_gefunden = !dateien.empty();
    for (const auto& d : dateien) z.profil_dateien.push_back(anzeige(d));
    z.installiert = installiert_pruefen(dateien);
    z.neoforge_vorhanden = neoforge_vorhanden_pruefen(*m, NEOFORGE_VERSIONS_ID);
    z.spielordner = anzeige(spielordner_von(*m));
    z.ordner_belegt = ordner_belegt_pruefen(*m);
  }
  z.launcher_laeuft = launcher_laeuft_pruefen();
  z.speicher = speicher_bemessen(speicher_messen());
  z.version = PROGRAMM_VERSION;
  z.minecraft_version = MINECRAFT_VERSION;
  z.neoforge_version = NEOFORGE_VERSION;
  return z;
}

nlohmann::ordered_json als_json(const Zustand& z) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["system"] = z.system;
  j["minecraft_ordner"] =
      z.minecraft_ordner ? nlohmann::ordered_json(*z.minecraft_ordner) : nullptr;
  j["launcher_gefunden"] = z.launcher_gefunden;
  j["profil_dateien"] = z.profil_dateien;
  j["installiert"] = z.installiert;
  j["neoforge_vorhanden"] = z.neoforge_vorhanden;
  j["spielordner"] = z.spielordner ? nlohmann::ordered_json(*z.spielordner) : nullptr;
  j["launcher_laeuft"] = z.launcher_laeuft;
  j["speicher"] = als_json(z.speicher);
  j["nachladen_mb"] = z.nachladen_mb;
  j["version"] = z.version;
  j["minecraft_version"] = z.minecraft_version;
  j["neoforge_version"] = z.neoforge_version;
  j["ordner_belegt"] = z.ordner_belegt;
  return j;
}

std::string unbekannter_befehl(std::string_view befehl) {
  return "Unbekannter Befehl: " + std::string(befehl);
}

Befehle::Befehle(Senke& senke, Konfiguration k) : senke_(senke), k_(std::move(k)) {}

Befehle::~Befehle() {
  std::lock_guard sperre(arbeiter_mutex_);
  for (auto& a : arbeiter_) {
    if (a.faden.joinable()) a.faden.join();
  }
}

void Befehle::aufrufen(std::uint64_t ruf, std::string_view befehl, const nlohmann::json& args) {
  if (befehl == "zustand") {
    Zustand z = zustand_ermitteln();
    // While this window's own run holds the lock, the folder is not someone else's.
    if (laeuft_noch()) z.ordner_belegt = false;
    senke_.antworten(ruf, {true, json_kompakt(als_json(z))});
  } else if (befehl == "installieren") {
    installieren(ruf, args);
  } else if (befehl == "entfernen") {
    entfernen(ruf);
  } else if (befehl == "launcher_oeffnen") {
    launcher_oeffnen(ruf);
  } else if (befehl == "beenden") {
    senke_.beenden(0);
    senke_.antworten(ruf, NULL_ANTWORT);
  } else {
    senke_.antworten(ruf, abgelehnt_text(unbekannter_befehl(befehl)));
  }
}

void Befehle::installieren(std::uint64_t ruf, const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("reparieren") || !args["reparieren"].is_boolean()) {
    senke_.antworten(ruf, abgelehnt_text(REPARIEREN_FEHLT));
    return;
  }
  const Modus modus = args["reparieren"].get<bool>() ? Modus::Reparieren : Modus::Installieren;
  // Taken here so that a second caller is refused at once, before any worker starts.
  auto lauf = Lauf::nehmen();
  if (!lauf) {
    senke_.antworten(ruf, abgelehnt(lauf.error()));
    return;
  }
  aufraeumen();
  auto fertig = std::make_shared<std::atomic<bool>>(false);
  laufend_.fetch_add(1, std::memory_order_acq_rel);
  senke_.arbeit(true);
  auto arbeit = [this, ruf, modus, fertig, waechter = std::move(*lauf)]() mutable {
    Antwort a;
    try {
      Lauf gehalten = std::move(waechter);
      Melden melden = [this](const Fortschritt& f) {
        senke_.senden("fortschritt", als_json_text(f));
      };
      auto r = gehalten.einrichten(k_, modus, {"fenster", ordner_oder_fehler(), echter_ordner()},
                                   std::move(melden));
      a = r ? Antwort{true, json_kompakt(als_json(*r))} : abgelehnt(r.error());
    } catch (const std::exception& e) {
      a = abgelehnt(fehler::schiefgegangen(e.what()));
    } catch (...) {
      a = abgelehnt(fehler::schiefgegangen("unbekannte Ausnahme"));
    }
    // The guard is free again, and the run counted as ended, before the page hears the answer.
    laufend_.fetch_sub(1, std::memory_order_acq_rel);
    senke_.arbeit(false);
    senke_.antworten(ruf, std::move(a));
    fertig->store(true, std::memory_order_release);
  };
  try {
    std::lock_guard sperre(arbeiter_mutex_);
    arbeiter_.push_back({std::thread(std::move(arbeit)), fertig});
  } catch (const std::exception& e) {
    // The lambda (and with it the guard) is gone already.
    laufend_.fetch_sub(1, std::memory_order_acq_rel);
    senke_.arbeit(false);
    senke_.antworten(ruf, abgelehnt(fehler::schiefgegangen(e.what())));
  }
}

void Befehle::aufraeumen() {
  std::lock_guard sperre(arbeiter_mutex_);
  for (auto it = arbeiter_.begin(); it != arbeiter_.end();) {
    if (it->fertig->load(std::memory_order_acquire)) {
      it->faden.join();
      it = arbeiter_.erase(it);
    } else {
      ++it;
    }
  }
}

void Befehle::entfernen(std::uint64_t ruf) {
  auto lauf = Lauf::nehmen();
  if (!lauf) {
    senke_.antworten(ruf, abgelehnt(lauf.error()));
    return;
  }
  auto r = lauf->entfernen({"fenster", ordner_oder_fehler(), echter_ordner()});
  { auto frei = std::move(*lauf); }  // released before the answer goes out
  senke_.antworten(ruf, r ? NULL_ANTWORT : abgelehnt(r.error()));
}

void Befehle::launcher_oeffnen(std::uint64_t ruf) {
  auto r = ::vilm::launcher_oeffnen();
  senke_.antworten(ruf, r ? NULL_ANTWORT : abgelehnt(r.error()));
}

}  // namespace vilm
