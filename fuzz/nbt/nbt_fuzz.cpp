// Bad input never crashes the reader; whatever it accepts writes back and reads back equal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nbt/nbt.hpp"
#include "server_liste/server_liste.hpp"

namespace {

using namespace vilm;

[[noreturn]] void fail(const char* was, std::string_view text = {}) {
  std::fprintf(stderr, "%s: %.*s\n", was, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool bekannter_lesefehler(const std::string& t) {
  static const std::string_view feste[] = {nbt::DATEN_ENDE,
                                           "zu tief verschachtelt",
                                           "negative Länge",
                                           "Länge größer als die Datei",
                                           "Text länger als die Datei",
                                           "ungültiges modifiziertes UTF-8",
                                           "einzelnes Surrogat im Text"};
  for (std::string_view f : feste)
    if (t == f) return true;
  return t.starts_with("Wurzel ist Tag ") || t.starts_with("unbekannter Tag-Typ ");
}

// Raw 00 bytes in a text read as U+0000, which takes two bytes when written.
constexpr std::string_view ZU_LANG = "Text länger als 65535 Bytes";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> ein(data, size);
  auto gelesen = nbt::lesen(ein);
  if (!gelesen) {
    if (!bekannter_lesefehler(gelesen.error())) fail("unbekannter Lesefehler", gelesen.error());
    return 0;
  }

  auto geschrieben = nbt::schreiben(gelesen->name, gelesen->wert);
  if (!geschrieben) {
    if (geschrieben.error() != ZU_LANG) fail("Schreibfehler", geschrieben.error());
    return 0;
  }
  auto zurueck = nbt::lesen(*geschrieben);
  if (!zurueck) fail("zurückgelesen", zurueck.error());
  if (!(*zurueck == *gelesen)) fail("zurückgelesen ungleich");
  // The written form is canonical: writing it again changes nothing.
  auto nochmal = nbt::schreiben(zurueck->name, zurueck->wert);
  if (!nochmal || *nochmal != *geschrieben) fail("zweites Schreiben weicht ab");

  const std::vector<ServerEintrag> eintraege = {{"Vilm-Tronk", "vilm-tronk.de"},
                                                {"Vilm-Tronk (zuhause)", "192.168.178.42:25565"}};
  auto liste = server_liste_aktualisieren(ein, eintraege, "aWNvbg==");
  if (!liste) {
    const std::string& t = liste.error();
    if (t != "„servers“ ist keine Liste" && t != "Liste mit gemischten Typen" && t != ZU_LANG)
      fail("Serverliste", t);
    return 0;
  }
  auto neu = nbt::lesen(*liste);
  if (!neu || neu->name != gelesen->name) fail("Serverliste zurückgelesen");
  return 0;
}
