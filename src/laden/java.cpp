#include "laden/java.hpp"

#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "laden/entpacken.hpp"

namespace vilm {

namespace {

namespace fs = std::filesystem;

// Adoptium's names for the machine this program is built for.
constexpr std::string_view ADOPTIUM_OS = adoptium_os(plattform::DIESES_SYSTEM);
constexpr std::string_view ADOPTIUM_ARCH = adoptium_architektur(plattform::ARCHITEKTUR);
static_assert(!ADOPTIUM_ARCH.empty(), "no Adoptium names for this machine");

// Used when the answer's file name has no usable last component.
constexpr std::string_view ERSATZ_NAME = "java-archiv";

struct Paket {
  std::string name;
  std::string link;
  std::string checksum;
  std::uint64_t size = 0;  // the archive may not grow beyond it
};

struct Asset {
  std::string image_type;
  Paket paket;
};

using Json = nlohmann::json;

// Readers of the answer: the value, or why the answer is unreadable.
template <class T>
using Gelesen = Resultat<T, std::string>;

Gelesen<const Json*> mitglied(const Json& j, const char* name) {
  const auto it = j.find(name);
  // In the reader's own words, as its `at` would put them.
  if (it == j.end()) {
    return fehlschlag(std::string(
        Json::out_of_range::create(403, "key '" + std::string(name) + "' not found", &j).what()));
  }
  return &*it;
}

Gelesen<const Json*> objekt_mitglied(const Json& j, const char* name) {
  VILM_HOLEN(const Json* m, mitglied(j, name));
  if (!m->is_object()) return fehlschlag(std::string("\"") + name + "\" ist kein Objekt");
  return m;
}

Gelesen<std::string> text_mitglied(const Json& j, const char* name) {
  VILM_HOLEN(const Json* m, mitglied(j, name));
  if (!m->is_string()) return fehlschlag(std::string("\"") + name + "\" ist kein Text");
  return m->get<std::string>();
}

Gelesen<std::uint64_t> groesse_mitglied(const Json& j) {
  VILM_HOLEN(const Json* m, mitglied(j, "size"));
  if (!m->is_number_unsigned()) {
    return fehlschlag(std::string("\"size\" ist keine vorzeichenlose Zahl"));
  }
  return m->get<std::uint64_t>();
}

// Members in the order they were always checked, so the same answer names the same fault.
Gelesen<Asset> asset_lesen(const Json& a) {
  if (!a.is_object()) return fehlschlag(std::string("Eintrag ist kein Objekt"));
  VILM_HOLEN(const Json* binary, objekt_mitglied(a, "binary"));
  VILM_HOLEN(const Json* paket, objekt_mitglied(*binary, "package"));
  Asset asset;
  VILM_HOLEN(asset.paket.size, groesse_mitglied(*paket));
  VILM_HOLEN(asset.image_type, text_mitglied(*binary, "image_type"));
  VILM_HOLEN(asset.paket.name, text_mitglied(*paket, "name"));
  VILM_HOLEN(asset.paket.link, text_mitglied(*paket, "link"));
  VILM_HOLEN(asset.paket.checksum, text_mitglied(*paket, "checksum"));
  return asset;
}

// Every asset must be complete, not only the one that gets picked.
Gelesen<std::vector<Asset>> assets_lesen(const Json& j) {
  if (!j.is_array()) return fehlschlag(std::string("keine Liste"));
  std::vector<Asset> assets;
  for (const auto& a : j) {
    VILM_HOLEN(Asset asset, asset_lesen(a));
    assets.push_back(std::move(asset));
  }
  return assets;
}

Gelesen<std::vector<Asset>> antwort_lesen(const std::string& text) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const std::exception& e) {
    return fehlschlag(std::string(e.what()));
  }
  return assets_lesen(j);
}

bool ist_sha256_hex(std::string_view s) {
  return s.size() == 64 && nur_hex(s);
}

Fehler java_fehler(std::string technik) {
  return fehler::java_nicht_vorbereitet(std::move(technik));
}

Fehler unlesbar(const std::string& meldung) {
  // The reader's message quotes the answer where it broke off, which may be long.
  const std::string_view gezeigt = antwort_anfang(meldung);
  return java_fehler("Adoptium-Antwort unlesbar: " + std::string(gezeigt) +
                     (gezeigt.size() < meldung.size() ? " …" : ""));
}

// A full disk and a closing program are not Java's fault: each kind its own record.
Fehler entpackfehler_als_fehler(const EntpackFehler& f) {
  switch (f.art) {
    case EntpackFehler::Art::Datei:
      return fehler::nichts_gespeichert(f.text);
    case EntpackFehler::Art::Abgebrochen:
      return fehler::schiefgegangen("Programm wird beendet");
    case EntpackFehler::Art::Archiv:
      break;
  }
  return java_fehler(f.text);
}

}  // namespace

// The last component of the answer's name, or a fixed name when it has none that stays inside.
fs::path archiv_name(std::string_view name) {
  const auto schnitt = name.rfind('/');
  const std::string_view letzter =
      schnitt == std::string_view::npos ? name : name.substr(schnitt + 1);
  if (letzter.empty() || letzter == "." || letzter == ".." ||
      letzter.find('\0') != std::string_view::npos) {
    return fs::path(ERSATZ_NAME);
  }
  return fs::path(letzter);
}

Resultat<fs::path> java_besorgen(const Schritte& s) {
  const Konfiguration& k = s.k;
  const fs::path& temp_ordner = s.temp_ordner;
  const SchrittMelder melde = s.melder(Schritt::Java);
  melde(SchrittZustand::Laeuft, "Frage nach Java …");

  const std::string url = k.adoptium_api + "/v3/assets/latest/" + std::to_string(JAVA_VERSION) +
                          "/hotspot?architecture=" + std::string(ADOPTIUM_ARCH) +
                          "&image_type=jre&os=" + std::string(ADOPTIUM_OS) + "&vendor=eclipse";
  VILM_HOLEN(const std::string antwort,
             text_holen(s.client, url).map_error(als_fehler_fuer("Java")));
  VILM_HOLEN(const std::vector<Asset> assets, antwort_lesen(antwort).map_error(unlesbar));

  const Asset* jre = nullptr;
  for (const auto& a : assets) {
    if (a.image_type == "jre") {
      jre = &a;
      break;
    }
  }
  if (!jre) return fehlschlag(java_fehler("Adoptium bietet für dieses System kein JRE an"));
  const Paket& paket = jre->paket;
  if (!ist_sha256_hex(paket.checksum)) {
    return fehlschlag(java_fehler("Adoptium liefert keine brauchbare SHA-256: " +
                                  json_zeichenkette(paket.checksum)));
  }
  if (!paket.link.starts_with("https://")) {
    return fehlschlag(java_fehler("Adoptium-Link ist kein https: " + paket.link));
  }
  const std::string sha256 = ascii_klein(paket.checksum);

  const fs::path archiv = temp_ordner / archiv_name(paket.name);
  const BeimLaden beim_laden = ladefortschritt(
      melde, [](std::uint64_t n) { return "Lade Java … " + std::to_string(n / 1048576) + " MB"; });
  VILM_PRUEFEN(datei_holen(s.client, paket.link, archiv, {Algorithmus::Sha256, sha256, paket.size},
                           beim_laden)
                   .map_error(als_fehler_fuer("Java")));

  melde(SchrittZustand::Laeuft, "Packe Java aus …");
  const fs::path jre_ordner = temp_ordner / "jre";
  Resultat<void, EntpackFehler> entpackt{};
  try {
    // Unpacking blocks for a while; the task only waits for it.
    auto arbeit =
        std::async(std::launch::async, [&] { return entpacken(archiv, jre_ordner, s.abbruch); });
    entpackt = arbeit.get();
  } catch (const std::exception& e) {
    return fehlschlag(java_fehler(e.what()));
  } catch (...) {
    return fehlschlag(java_fehler("Entpacken brach unerwartet ab"));
  }
  VILM_PRUEFEN(entpackt.map_error(entpackfehler_als_fehler));

  std::error_code ignoriert;
  fs::remove(archiv, ignoriert);

  auto java = java_finden(jre_ordner);
  if (!java) return fehlschlag(java_fehler("kein bin/java im JRE"));
  melde(SchrittZustand::Fertig, "Java ist bereit (nur für die Einrichtung).");
  return *java;
}

std::optional<fs::path> java_finden(const fs::path& ordner) {
  std::vector<fs::path> stapel{ordner};
  while (!stapel.empty()) {
    const fs::path aktuell = std::move(stapel.back());
    stapel.pop_back();
    std::error_code ec;
    fs::directory_iterator it(aktuell, ec);
    if (ec) continue;
    for (const fs::directory_iterator ende; it != ende; it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& e = *it;
      std::error_code typ_ec;
      const fs::file_status st = e.symlink_status(typ_ec);
      if (typ_ec) continue;
      if (fs::is_directory(st)) {
        stapel.push_back(e.path());
      } else if (fs::is_regular_file(st) && e.path().filename() == "java" &&
                 e.path().parent_path().filename() == "bin") {
        return e.path();
      }
    }
  }
  return std::nullopt;
}

}  // namespace vilm
