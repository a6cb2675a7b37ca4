#include "launcher/orte.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "launcher/regeln.hpp"
#include "plattform/datei.hpp"
#include "plattform/digest.hpp"
#include "plattform/plattform.hpp"
#include "profile/unser_profil.hpp"

namespace vilm {

namespace {

constexpr const char* ORDNER_VARIABLE = "VILM_TRONK_MC_ORDNER";

const char* ordner_variable() {
  const char* v = std::getenv(ORDNER_VARIABLE);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

bool regulaere_datei(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// When the newest profile file in the folder was written; a file whose time cannot be read still
// counts, as the oldest.
ProfilStand profil_stand(const fs::path& ordner) {
  ProfilStand neueste;
  for (const auto& datei : profil_dateien_finden(ordner)) {
    std::error_code ec;
    auto zeit = fs::last_write_time(datei, ec);
    if (ec) zeit = fs::file_time_type::min();
    if (!neueste || zeit > *neueste) neueste = zeit;
  }
  return neueste;
}

std::optional<MinecraftOrt> ort_finden() {
  if (const char* v = ordner_variable()) return MinecraftOrt{fs::path(v)};
  auto heim = plattform::heimordner();
  if (!heim) return std::nullopt;
  return minecraft_ort_waehlen(plattform::DIESES_SYSTEM, *heim, profil_stand);
}

// One entry of "libraries": none when its file is there and whole, else why not.
std::optional<std::string> bibliothek_luecke(const fs::path& bibliotheken,
                                             const nlohmann::json& eintrag) {
  if (!eintrag.is_object()) return "Eintrag ohne Objekt";
  const nlohmann::json* artefakt = nullptr;
  if (auto d = eintrag.find("downloads"); d != eintrag.end() && d->is_object())
    if (auto a = d->find("artifact"); a != d->end() && a->is_object()) artefakt = &*a;

  std::string pfad;
  if (artefakt)
    if (auto p = artefakt->find("path"); p != artefakt->end() && p->is_string())
      pfad = p->get<std::string>();
  if (pfad.empty()) {
    auto n = eintrag.find("name");
    if (n == eintrag.end() || !n->is_string()) return "Eintrag ohne Namen und Pfad";
    auto m = maven_pfad(n->get_ref<const std::string&>());
    if (!m) return "kein Maven-Name: " + n->get<std::string>();
    pfad = m->generic_string();
  }
  if (!bleibt_drinnen(pfad, Pfadregel::streng)) return "Pfad außerhalb von libraries: " + pfad;

  const fs::path datei = bibliotheken / pfad;
  std::error_code ec;
  if (!fs::is_regular_file(datei, ec)) return pfad + ": fehlt";
  if (!artefakt) return std::nullopt;
  if (auto g = artefakt->find("size"); g != artefakt->end()) {
    if (!g->is_number_unsigned()) return pfad + ": Größe unlesbar";
    const auto groesse = fs::file_size(datei, ec);
    if (ec || groesse != g->get<std::uint64_t>())
      return pfad + ": " +
             (ec ? ec.message()
                 : std::to_string(groesse) + " Bytes statt " +
                       std::to_string(g->get<std::uint64_t>()));
  }
  if (auto s = artefakt->find("sha1"); s != artefakt->end()) {
    if (!s->is_string()) return pfad + ": sha1 unlesbar";
    const std::string soll = ascii_klein(s->get_ref<const std::string&>());
    auto ist = plattform::datei_digest(datei, Algorithmus::Sha1);
    if (!ist) return pfad + ": " + ist.error().ec.message();
    if (*ist != soll) return pfad + ": sha1 " + *ist + " statt " + soll;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> maven_pfad(std::string_view name) {
  std::string_view endung = "jar";
  if (auto at = name.find('@'); at != name.npos) {
    endung = name.substr(at + 1);
    name = name.substr(0, at);
  }
  std::vector<std::string_view> teile;
  for (std::size_t anfang = 0;;) {
    const std::size_t ende = std::min(name.find(':', anfang), name.size());
    teile.push_back(name.substr(anfang, ende - anfang));
    if (ende == name.size()) break;
    anfang = ende + 1;
  }
  if (teile.size() < 3 || teile.size() > 4 || endung.empty()) return std::nullopt;
  for (auto t : teile)
    if (t.empty() || t.find('/') != t.npos) return std::nullopt;
  std::string gruppe(teile[0]);
  std::replace(gruppe.begin(), gruppe.end(), '.', '/');
  const std::string artefakt(teile[1]), version(teile[2]);
  std::string datei = artefakt + "-" + version;
  if (teile.size() == 4) datei += "-" + std::string(teile[3]);
  datei += "." + std::string(endung);
  return fs::path(gruppe) / artefakt / version / datei;
}

std::optional<fs::path> minecraft_ordner_finden() {
  auto ort = ort_finden();
  if (!ort) return std::nullopt;
  return std::move(ort->ordner);
}

std::vector<fs::path> moegliche_minecraft_ordner() {
  if (const char* v = ordner_variable()) return {fs::path(v)};
  std::vector<fs::path> ordner;
  if (auto heim = plattform::heimordner())
    for (auto& ort : minecraft_orte_unter(plattform::DIESES_SYSTEM, *heim))
      ordner.push_back(std::move(ort.ordner));
  return ordner;
}

bool echter_ordner() {
  return ordner_variable() == nullptr;
}

Resultat<fs::path> ordner_oder_fehler() {
  if (auto m = minecraft_ordner_finden()) return *m;
  return fehlschlag(fehler::launcher_nicht_gefunden("kein Benutzerordner"));
}

fs::path spielordner_von(const fs::path& minecraft_ordner) {
  return minecraft_ordner / SPIELORDNER_NAME;
}

std::vector<fs::path> profil_dateien_finden(const fs::path& minecraft_ordner) {
  std::vector<fs::path> gefunden;
  for (std::string_view name : {PROFIL_DATEI, PROFIL_DATEI_STORE}) {
    fs::path p = minecraft_ordner / name;
    if (regulaere_datei(p)) gefunden.push_back(std::move(p));
  }
  return gefunden;
}

bool installiert_pruefen(const std::vector<fs::path>& profil_dateien) {
  for (const auto& datei : profil_dateien)
    if (profil::eingetragen_in(datei)) return true;
  return false;
}

std::optional<std::string> neoforge_luecke(const fs::path& minecraft_ordner,
                                           std::string_view versions_id) {
  const std::string id(versions_id);
  const fs::path datei = minecraft_ordner / "versions" / id / (id + ".json");
  auto text = plattform::ganz_lesen(datei);
  if (!text) return "Versionsdatei: " + text.error().ec.message();
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return std::string("Versionsdatei: kein JSON-Objekt");
  if (auto i = doc.find("id"); i == doc.end() || !i->is_string() || i->get<std::string>() != id)
    return "Versionsdatei nennt nicht " + id;
  auto liste = doc.find("libraries");
  if (liste == doc.end() || !liste->is_array())
    return std::string("Versionsdatei ohne Bibliotheksliste");
  const fs::path bibliotheken = minecraft_ordner / "libraries";
  for (const auto& eintrag : *liste)
    if (auto luecke = bibliothek_luecke(bibliotheken, eintrag)) return luecke;
  return std::nullopt;
}

bool neoforge_vorhanden_pruefen(const fs::path& minecraft_ordner, std::string_view versions_id) {
  return !neoforge_luecke(minecraft_ordner, versions_id);
}

bool launcher_laeuft_pruefen() {
  return launcher_laeuft_pruefen(kein_protokoll());
}

bool launcher_laeuft_pruefen(Protokoll& protokoll) {
  for (const auto& p : plattform::prozesse()) {
    if (!ist_launcher(plattform::DIESES_SYSTEM, p)) continue;
    // The name it was known by (the short name may be cut), its pid and its program.
    const auto name = std::find_if(p.namen.begin(), p.namen.end(), [](const std::string& n) {
      return ist_launcher_name(plattform::DIESES_SYSTEM, n);
    });
    protokoll.eintragen("launcher", "läuft: " +
                                        (name != p.namen.end() ? *name
                                         : p.namen.empty()     ? std::string("?")
                                                               : p.namen[0]) +
                                        " (pid " + std::to_string(p.pid) +
                                        (p.programm ? ", " + anzeige(*p.programm) : "") + ")");
    return true;
  }
  protokoll.eintragen("launcher", "läuft nicht");
  return false;
}

Resultat<void> launcher_oeffnen() {
  // The launcher whose folder holds the profile is tried first.
  auto ort = ort_finden();
  if (!ort) return fehlschlag(fehler::launcher_nicht_gefunden("kein Benutzerordner"));
  return launcher_starten(ort->art);
}

}  // namespace vilm
