// Bad input never crashes the reader; whatever it accepts writes back, reads back as the same
// document and writes the same text again. Entering and removing our profile leaves the rest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "profile/profil_datei.hpp"

namespace {

using namespace vilm;

[[noreturn]] void fail(const char* was, std::string_view text = {}) {
  std::fprintf(stderr, "%s: %.*s\n", was, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool bekannter_lesefehler(const std::string& t) {
  return t.starts_with("kein gültiges UTF-8 (Byte ") || t.starts_with("kein gültiges JSON: ") ||
         t == "oberste Ebene ist kein Objekt" || t == "„profiles“ ist kein Objekt";
}

const profil::ProfilWerte WERTE{"2025-03-07T18:04:05.123Z", "/mc/vilm-tronk",
                                "-Xmx6G -Xms1G -XX:+UseG1GC", "aWNvbg=="};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view ein(reinterpret_cast<const char*>(data), size);
  auto gelesen = profil::pruefen(ein);
  if (!gelesen) {
    if (!bekannter_lesefehler(gelesen.error())) fail("unbekannter Lesefehler", gelesen.error());
    return 0;
  }

  const std::string text = profil::als_json(*gelesen);
  auto zurueck = profil::pruefen(text);
  if (!zurueck) fail("zurückgelesen", zurueck.error());
  if (*zurueck != *gelesen) fail("zurückgelesen ungleich", text);
  if (profil::als_json(*zurueck) != text) fail("zweites Schreiben weicht ab", text);

  // Our profile in and out again: a document that had profiles but not ours comes back whole.
  profil::Dokument mit = *zurueck;
  const profil::Dokument* profile = gelesen->finden("profiles");
  const bool vorher_da = profile && profile->finden("vilm-tronk");
  profil::eintragen(mit, WERTE);
  if (!profil::pruefen(profil::als_json(mit))) fail("mit Profil unlesbar");
  if (!profil::austragen(mit)) fail("Profil nicht wieder ausgetragen");
  if (profile && !vorher_da && profil::als_json(mit) != text)
    fail("Profil hinterlässt Spuren", text);
  return 0;
}
