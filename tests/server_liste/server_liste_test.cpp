/*
 * Builds NBT server lists in memory, runs them through the merge or the reader, and compares the
 * decoded outcome. Small helpers make single entries, wrap them in a `servers` list and encode the
 * root; the way back decodes the merged bytes and takes the list out again. The cases fix three
 * rules: which existing address counts as already present, where new entries go, and which input
 * is refused. The wanted entries and the icon text are shared constants, and several cases rely on
 * the public entry standing at index 0.
 */
#include "server_liste/server_liste.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grundlage/base64.hpp"
#include "nbt/bytefolgen.hpp"
#include "nbt/nbt.hpp"

namespace vilm {
namespace {

using nbt::Compound;
using nbt::Liste;
using nbt::Tag;
using test::Bytes;

const std::vector<ServerEintrag> EINTRAEGE = {{"Vilm-Tronk", "vilm-tronk.de"},
                                              {"Vilm-Tronk (zuhause)", "192.168.178.42:25565"}};
// The merge takes the icon as finished base64 text and must store it unchanged.
constexpr std::string_view ICON = "aWNvbg==";

// An entry of the player has just these two fields, so anything the merge adds to it or changes in
// it breaks the comparison.
Tag eintrag(std::string name, std::string ip) {
  Compound c;
  c.eintraege.push_back({"name", {std::move(name)}});
  c.eintraege.push_back({"ip", {std::move(ip)}});
  return {std::move(c)};
}

// This is the full form of an entry the merge inserts. The int8_t matters: it makes `hidden` an
// NBT byte, and an int of the same value would be a different tag.
Tag unser_eintrag(const ServerEintrag& e) {
  Compound c;
  c.eintraege.push_back({"name", {e.name}});
  c.eintraege.push_back({"ip", {e.adresse}});
  c.eintraege.push_back({"hidden", {std::int8_t{0}}});
  c.eintraege.push_back({"icon", {std::string(ICON)}});
  return {std::move(c)};
}

Liste compound_liste(std::vector<Tag> elemente) {
  Liste l;
  // 10 is the NBT type id of a compound. It is set even when there are no elements, so an empty
  // list is still typed.
  l.element_typ = 10;
  l.elemente = std::move(elemente);
  return l;
}

// A failed encoding is recorded and gives empty bytes. The merge treats those like a missing file,
// so later failures in the same test may only follow from this one.
Bytes datei(const std::string& name, Compound wurzel) {
  auto b = nbt::schreiben(name, wurzel);
  EXPECT_TRUE(b.has_value()) << b.error();
  return b.value_or(Bytes{});
}

Bytes datei_mit_servern(std::vector<Tag> elemente) {
  Compound w;
  w.eintraege.push_back({"servers", {compound_liste(std::move(elemente))}});
  return datei("", std::move(w));
}

// The bytes are taken by value and stay alive here while the span points into them. No value
// stands for a missing file, while empty bytes become an empty span that is still present, so both
// forms reach the merge. On an error the empty root makes the comparisons of the caller fail.
nbt::Wurzel zusammenfuehren(std::optional<Bytes> vorhanden) {
  std::optional<std::span<const std::uint8_t>> ansicht;
  if (vorhanden) ansicht = std::span<const std::uint8_t>(*vorhanden);
  auto neu = server_liste_aktualisieren(ansicht, EINTRAEGE, ICON);
  EXPECT_TRUE(neu.has_value()) << neu.error();
  if (!neu) return {};
  auto gelesen = nbt::lesen(*neu);
  EXPECT_TRUE(gelesen.has_value()) << gelesen.error();
  return gelesen.value_or(nbt::Wurzel{});
}

// A missing `servers` or one that is no list gives an empty vector, so the caller sees a failed
// comparison instead of an exception from std::get.
std::vector<Tag> server_von(const nbt::Wurzel& w) {
  const Tag* s = nbt::get(w.wert, "servers");
  if (!s || !std::holds_alternative<Liste>(s->wert)) return {};
  return std::get<Liste>(s->wert).elemente;
}

TEST(ServerListe, FreshFileHoldsBothEntriesPublicFirst) {
  // Missing and empty files are the same case.
  for (const std::optional<Bytes>& vorhanden :
       {std::optional<Bytes>{}, std::optional<Bytes>{Bytes{}}}) {
    const nbt::Wurzel w = zusammenfuehren(vorhanden);
    // A fresh root has no name and holds nothing besides `servers`.
    EXPECT_EQ(w.name, "");
    ASSERT_EQ(w.wert.eintraege.size(), 1u);
    EXPECT_EQ(w.wert.eintraege[0].name, "servers");
    EXPECT_EQ(server_von(w),
              (std::vector<Tag>{unser_eintrag(EINTRAEGE[0]), unser_eintrag(EINTRAEGE[1])}));
  }
}

// Our entries keep their own order in front, and the player's three follow unchanged and in their
// old order.
TEST(ServerListe, NewEntriesGoInFrontOfThePlayersOwn) {
  const std::vector<Tag> eigene = {eintrag("A", "a.example"), eintrag("B", "b.example:25570"),
                                   eintrag("C", "10.0.0.1")};
  const nbt::Wurzel w = zusammenfuehren(datei_mit_servern(eigene));
  EXPECT_EQ(server_von(w),
            (std::vector<Tag>{unser_eintrag(EINTRAEGE[0]), unser_eintrag(EINTRAEGE[1]), eigene[0],
                              eigene[1], eigene[2]}));
}

// The `ip` text alone decides, never the name. White space around it and the case of ASCII letters
// are ignored, but white space inside counts, and a written port makes it a different address even
// if the host is the same.
TEST(ServerListe, WhichExistingEntriesCountAsPresent) {
  struct Fall {
    const char* was;
    Tag vorhanden;
    bool oeffentlich_da;  // only the public entry is looked for
  };
  Compound ip_als_zahl;
  ip_als_zahl.eintraege.push_back({"ip", {std::int32_t{1}}});
  Compound ip_doppelt;  // the first `ip` decides
  ip_doppelt.eintraege.push_back({"ip", {std::int32_t{1}}});
  ip_doppelt.eintraege.push_back({"ip", {std::string("vilm-tronk.de")}});
  Compound ohne_ip;
  ohne_ip.eintraege.push_back({"name", {std::string("vilm-tronk.de")}});
  const Fall faelle[] = {
      {"gleich", eintrag("x", "vilm-tronk.de"), true},
      {"Großbuchstaben und Leerzeichen", eintrag("x", "VILM-Tronk.DE "), true},
      {"Tab und Zeilenende", eintrag("x", "\tvilm-tronk.de\r\n"), true},
      {"geschütztes Leerzeichen", eintrag("x", "\xC2\xA0vilm-tronk.de\xE2\x80\x83"), true},
      {"anderer Name", eintrag("Mein Server", "vilm-tronk.de"), true},
      {"mit Port", eintrag("x", "vilm-tronk.de:25565"), false},
      {"Leerzeichen innen", eintrag("x", "vilm- tronk.de"), false},
      {"ip ist keine Zeichenkette", {ip_als_zahl}, false},
      {"erstes ip entscheidet", {ip_doppelt}, false},
      {"ohne ip", {ohne_ip}, false},
  };
  // With a single wanted entry the outcome is plain: one element if it was found, two if it was
  // inserted.
  const std::vector<ServerEintrag> nur_oeffentlich = {EINTRAEGE[0]};
  for (const Fall& f : faelle) {
    const Bytes alt = datei_mit_servern({f.vorhanden});
    auto neu =
        server_liste_aktualisieren(std::span<const std::uint8_t>(alt), nur_oeffentlich, ICON);
    ASSERT_TRUE(neu.has_value()) << f.was << ": " << neu.error();
    auto w = nbt::lesen(*neu);
    ASSERT_TRUE(w.has_value());
    const auto elemente = server_von(*w);
    if (f.oeffentlich_da) {
      // A match leaves the entry as the player wrote it; capitals and outer spaces in the address
      // are not tidied up.
      EXPECT_EQ(elemente, std::vector<Tag>{f.vorhanden}) << f.was;
    } else {
      // An entry that does not match is kept behind the new one, even if its `ip` is missing or no
      // string.
      EXPECT_EQ(elemente, (std::vector<Tag>{unser_eintrag(EINTRAEGE[0]), f.vorhanden})) << f.was;
    }
  }
}

// Encodes one code point in one to three bytes. There is no four-byte form, so the argument must
// not exceed U+FFFF; the table below ends at U+FEFF.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    // For U+0085, 0x85 >> 6 is 2 and gives C2, and the low six bits are 5 and give 85.
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // For U+2028 the top bits give E2, the middle six are 0 and give 80, and the low six are 0x28
    // and give A8.
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Tells whether the merge takes this address for the public one: one element afterwards means
// found, two mean that ours was added. An error also returns false, which could match an expected
// false, but the failed EXPECT has marked the test by then.
bool oeffentlicher_eintrag_da(const std::string& ip) {
  const Bytes alt = datei_mit_servern({eintrag("x", ip)});
  auto neu = server_liste_aktualisieren(std::span<const std::uint8_t>(alt), {EINTRAEGE[0]}, ICON);
  EXPECT_TRUE(neu.has_value()) << neu.error();
  if (!neu) return false;
  auto w = nbt::lesen(*neu);
  EXPECT_TRUE(w.has_value());
  return w && server_von(*w).size() == 1;
}

TEST(ServerListe, EveryUnicodeWhiteSpaceAroundTheAddressIsTrimmed) {
  std::vector<std::pair<char32_t, bool>> zeichen = {
      {0x09, true},
      {0x0A, true},
      {0x0B, true},
      {0x0C, true},
      {0x0D, true},
      {0x20, true},
      {0x85, true},
      {0xA0, true},
      {0x1680, true},
      {0x2028, true},
      {0x2029, true},
      {0x202F, true},
      {0x205F, true},
      {0x3000, true},
      // Neighbours and look-alikes that are not white space stay part of the address.
      {0x08, false},
      {0x1C, false},
      {0x84, false},
      {0x86, false},
      {0x180E, false},
      {0x200B, false},
      {0x2027, false},
      {0x202A, false},
      {0x2060, false},
      {0x3001, false},
      {0xFEFF, false},
  };
  // U+2000 to U+200A adds eleven spaces to the fourteen in the table. U+200B, right after the
  // range, is listed there as not white space.
  for (char32_t c = 0x2000; c <= 0x200A; ++c) zeichen.push_back({c, true});
  for (const auto& [c, leer] : zeichen) {
    const std::string z = utf8(c);
    // Both sides are tried separately, so trimming at one end alone would be noticed. The cast is
    // needed for the message, as C++20 streams do not accept a char32_t.
    EXPECT_EQ(oeffentlicher_eintrag_da(z + "vilm-tronk.de"), leer)
        << "before, U+" << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_EQ(oeffentlicher_eintrag_da("vilm-tronk.de" + z), leer)
        << "after, U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

// The ASCII letters differ in case too and would match, so Ö against ö alone keeps the two
// addresses apart and leads to two entries.
TEST(ServerListe, OnlyAsciiLettersIgnoreCase) {
  const std::vector<ServerEintrag> umlaut = {{"Ö", "server-ö.example"}};
  const Bytes alt = datei_mit_servern({eintrag("x", "SERVER-Ö.example")});
  auto neu = server_liste_aktualisieren(std::span<const std::uint8_t>(alt), umlaut, ICON);
  ASSERT_TRUE(neu.has_value()) << neu.error();
  auto w = nbt::lesen(*neu);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(server_von(*w).size(), 2u);
}

TEST(ServerListe, PresentPublicEntryOnlyAddsTheHomeEntry) {
  const Tag alt = eintrag("Mein Name", "VILM-TRONK.DE ");
  const nbt::Wurzel w = zusammenfuehren(datei_mit_servern({alt}));
  // The missing home entry goes to the front, and the public one keeps the player's name and
  // spelling.
  EXPECT_EQ(server_von(w), (std::vector<Tag>{unser_eintrag(EINTRAEGE[1]), alt}));
}

// Found entries are not refreshed: the one named Alt gets neither our name nor an icon. Their
// order does not matter either, as the home entry stands before the public one here.
TEST(ServerListe, BothPresentRewritesTheSameFile) {
  // Other root entries around `servers`, a root name and a player entry in between.
  Compound wurzel;
  wurzel.eintraege.push_back({"vorher", {std::int64_t{7}}});
  wurzel.eintraege.push_back(
      {"servers",
       {compound_liste({unser_eintrag(EINTRAEGE[1]), eintrag("Eigener", "x.example"),
                        eintrag("Alt", "vilm-tronk.de")})}});
  wurzel.eintraege.push_back({"nachher", {std::string("bleibt")}});
  const Bytes alt = datei("Liste", wurzel);
  auto neu = server_liste_aktualisieren(std::span<const std::uint8_t>(alt), EINTRAEGE, ICON);
  ASSERT_TRUE(neu.has_value()) << neu.error();
  // Comparing bytes also covers the root name, the neighbours of `servers` and the order of all
  // entries.
  EXPECT_EQ(*neu, alt);
}

// The existing root entries stay in place, so the new list comes third, and the root keeps its
// name.
TEST(ServerListe, RootWithoutServersGetsTheListAppended) {
  Compound wurzel;
  wurzel.eintraege.push_back({"a", {std::int8_t{1}}});
  wurzel.eintraege.push_back({"b", {std::string("zwei")}});
  const nbt::Wurzel w = zusammenfuehren(datei("Name", wurzel));
  EXPECT_EQ(w.name, "Name");
  ASSERT_EQ(w.wert.eintraege.size(), 3u);
  EXPECT_EQ(w.wert.eintraege[0], wurzel.eintraege[0]);
  EXPECT_EQ(w.wert.eintraege[1], wurzel.eintraege[1]);
  EXPECT_EQ(w.wert.eintraege[2].name, "servers");
  EXPECT_EQ(server_von(w).size(), 2u);
}

TEST(ServerListe, EmptyListOfAnotherTypeTakesCompounds) {
  Liste leer;
  // 8 is the NBT type id of a string. With no elements in the list nothing conflicts with
  // compounds; the same type with an element in it is refused in the next test.
  leer.element_typ = 8;
  Compound wurzel;
  wurzel.eintraege.push_back({"servers", {leer}});
  const nbt::Wurzel w = zusammenfuehren(datei("", wurzel));
  EXPECT_EQ(server_von(w).size(), 2u);
}

TEST(ServerListe, RefusesWhatItCannotMerge) {
  struct Fall {
    const char* was;
    Bytes bytes;
    std::string text;
  };
  Compound als_text;
  als_text.eintraege.push_back({"servers", {std::string("kaputt")}});
  Compound zweimal;  // the first `servers` decides
  zweimal.eintraege.push_back({"servers", {std::int32_t{3}}});
  zweimal.eintraege.push_back({"servers", {compound_liste({})}});
  Liste texte;
  texte.element_typ = 8;
  texte.elemente.push_back({std::string("a.example")});
  Compound mit_texten;
  mit_texten.eintraege.push_back({"servers", {texte}});
  // Adding compounds to a list of strings would mix types, hence that message. In the case without
  // NBT the first byte, 1F, is read as the root's tag, and 0x1F is 31.
  const Fall faelle[] = {
      {"servers ist Text", datei("", als_text), "„servers“ ist keine Liste"},
      {"erstes servers ist Int", datei("", zweimal), "„servers“ ist keine Liste"},
      {"Liste von Texten", datei("", mit_texten), "Liste mit gemischten Typen"},
      {"kein NBT", test::hex("1F 8B 08 00"), "Wurzel ist Tag 31, erwartet Compound (10)"},
      {"abgeschnitten", test::hex("0A 0000 09 0007 73 65 72 76 65 72 73 0A"),
       std::string(nbt::DATEN_ENDE)},
  };
  for (const Fall& f : faelle) {
    auto neu = server_liste_aktualisieren(std::span<const std::uint8_t>(f.bytes), EINTRAEGE, ICON);
    ASSERT_FALSE(neu.has_value()) << f.was;
    EXPECT_EQ(neu.error(), f.text) << f.was;
  }
}

// Uses the icon and servers of the release configuration in place of the short constants. Base64
// encoders may wrap long output, so the icon text is also checked for line breaks.
TEST(ServerListe, CarriesTheRealIconAsBase64) {
  const Konfiguration k = release_konfiguration();
  const std::string icon = base64(k.server_icon);
  auto neu = server_liste_aktualisieren(std::nullopt, k.server, icon);
  ASSERT_TRUE(neu.has_value()) << neu.error();
  auto w = nbt::lesen(*neu);
  ASSERT_TRUE(w.has_value());
  const auto elemente = server_von(*w);
  ASSERT_EQ(elemente.size(), 2u);
  for (const Tag& e : elemente) {
    const Tag* i = nbt::get(e, "icon");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(std::get<std::string>(i->wert), icon);
    EXPECT_EQ(icon.find_first_of("\r\n"), std::string::npos);
  }
  // The first configured server has to come first in the list as well.
  EXPECT_EQ(std::get<std::string>(nbt::get(elemente[0], "ip")->wert), k.server[0].adresse);
}

// What the dry run's report shows of a list: name and address of each entry, in the file's order.
TEST(ServerListeLesen, NamesAndAddressesInTheFilesOrder) {
  Compound ohne_ip;
  ohne_ip.eintraege.push_back({"name", {std::string("Nur Name")}});
  Compound zahl_als_name;
  zahl_als_name.eintraege.push_back({"name", {std::int32_t{7}}});
  zahl_als_name.eintraege.push_back({"ip", {std::string("b.example")}});
  // The merge refuses such a file, but the reader reports it as a list without entries.
  Compound ohne_liste;
  ohne_liste.eintraege.push_back({"servers", {std::string("keine Liste")}});

  struct Fall {
    const char* was;
    Bytes bytes;
    std::vector<std::pair<std::string, std::string>> soll;
  };
  // The reader neither trims nor drops anything: the spaces around the first address and the empty
  // second one come back as stored. Each moved compound is used in one case only.
  const Fall faelle[] = {
      {"order and texts as written",
       datei_mit_servern({eintrag("Zwei", " A.example "), eintrag("Eins", "")}),
       {{"Zwei", " A.example "}, {"Eins", ""}}},
      {"a missing or non-text field is empty",
       datei_mit_servern({{std::move(ohne_ip)}, {std::move(zahl_als_name)}}),
       {{"Nur Name", ""}, {"", "b.example"}}},
      {"no servers member", datei("", Compound{}), {}},
      {"servers is no list", datei("", std::move(ohne_liste)), {}},
  };
  for (const Fall& f : faelle) {
    auto zeilen = server_liste_lesen(f.bytes);
    ASSERT_TRUE(zeilen.has_value()) << f.was << ": " << zeilen.error();
    std::vector<std::pair<std::string, std::string>> ist;
    for (const auto& z : *zeilen) ist.emplace_back(z.name, z.ip);
    EXPECT_EQ(ist, f.soll) << f.was;
  }

  // Cut-off data is an error for the reader too, with the same text as in the merge, and not a
  // shorter list.
  const Bytes abgeschnitten = test::hex("0A 0000 09 0007 73 65 72 76 65 72 73 0A");
  auto kaputt = server_liste_lesen(abgeschnitten);
  ASSERT_FALSE(kaputt.has_value());
  EXPECT_EQ(kaputt.error(), std::string(nbt::DATEN_ENDE));
}

}  // namespace
}  // namespace vilm
