#include "profile/profil_datei.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include "grundlage/konstanten.hpp"
#include "grundlage/utf8.hpp"
#include "plattform/datei.hpp"

namespace vilm::profil {

Resultat<Dokument, std::string> pruefen(std::string_view text) {
  if (auto stelle = utf8_fehlerstelle(text))
    return fehlschlag("kein gültiges UTF-8 (Byte " + std::to_string(*stelle) + ")");
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  std::size_t versatz = 0;
  while (text.starts_with(bom)) {
    text.remove_prefix(bom.size());
    versatz += bom.size();
  }
  auto doc = json_lesen(text, versatz);
  if (!doc) return fehlschlag("kein gültiges JSON: " + doc.error());
  if (!doc->ist_objekt()) return fehlschlag(std::string("oberste Ebene ist kein Objekt"));
  if (const Dokument* profile = doc->finden("profiles"); profile && !profile->ist_objekt())
    return fehlschlag(std::string("„profiles“ ist kein Objekt"));
  return std::move(*doc);
}

Resultat<Dokument> lesen(const fs::path& datei) {
  auto bytes = plattform::ganz_lesen(datei);
  if (!bytes) return fehlschlag(fehler::profil_datei_durcheinander(bytes.error().beschreibung()));
  auto doc = pruefen(*bytes);
  if (!doc)
    return fehlschlag(fehler::profil_datei_durcheinander(mit_ursache(anzeige(datei), doc.error())));
  return std::move(*doc);
}

void eintragen(Dokument& doc, const ProfilWerte& werte) {
  // lesen only hands out objects; anything else is left alone rather than thrown at.
  if (!doc.ist_objekt()) return;
  Dokument* profile = doc.finden("profiles");
  if (!profile || !profile->ist_objekt()) profile = &doc.setzen("profiles", Dokument::objekt());
  Dokument* profil = profile->finden(PROFIL_SCHLUESSEL);
  if (!profil || !profil->ist_objekt())
    profil = &profile->setzen(PROFIL_SCHLUESSEL, Dokument::objekt());
  if (!profil->finden("created")) profil->setzen("created", werte.zeitstempel);
  profil->setzen("icon", "data:image/png;base64," + werte.icon_base64);
  profil->setzen("lastUsed", werte.zeitstempel);
  profil->setzen("lastVersionId", NEOFORGE_VERSIONS_ID);
  profil->setzen("name", PROFIL_NAME);
  profil->setzen("type", "custom");
  profil->setzen("gameDir", werte.spielordner);
  profil->setzen("javaArgs", werte.java_args);
}

bool austragen(Dokument& doc) {
  Dokument* profile = doc.finden("profiles");
  return profile && profile->entfernen(PROFIL_SCHLUESSEL);
}

std::string zeitstempel_jetzt() {
  return zeitstempel(std::chrono::system_clock::now());
}

std::string zeitstempel(std::chrono::system_clock::time_point t_punkt) {
  using namespace std::chrono;
  const auto jetzt = floor<milliseconds>(t_punkt);
  const auto sekunden = floor<seconds>(jetzt);
  const auto milli = (jetzt - sekunden).count();
  const std::time_t t = system_clock::to_time_t(sekunden);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(milli));
  return puffer;
}

}  // namespace vilm::profil
