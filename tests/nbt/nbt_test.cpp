#include "nbt/nbt.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "nbt/bytefolgen.hpp"

namespace vilm::nbt {
namespace {

using test::Bytes;
using test::hex;
using test::text_nutzlast;
using test::verkettet;

// A root holding one entry of type `typ` named "x" whose payload is `nutzlast`, then the close.
Bytes wurzel_mit(std::uint8_t typ, const Bytes& nutzlast) {
  return verkettet({hex("0A 0000"), {typ}, hex("0001 78"), nutzlast, hex("00")});
}

// `tiefe` compounds nested below the root, each with an empty name.
Bytes verschachtelte_compounds(int tiefe) {
  Bytes b = hex("0A 0000");
  for (int i = 0; i < tiefe; ++i) b.insert(b.end(), {0x0A, 0x00, 0x00});
  b.insert(b.end(), static_cast<std::size_t>(tiefe) + 1, 0x00);
  return b;
}

// An entry "x" holding `tiefe - 1` lists of lists, the innermost empty: its values reach `tiefe`.
Bytes verschachtelte_listen(int tiefe) {
  Bytes b = hex("0A 0000 09 0001 78");
  for (int i = 1; i < tiefe; ++i) b.insert(b.end(), {0x09, 0x00, 0x00, 0x00, 0x01});
  b.insert(b.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
  return b;
}

std::string lesefehler(const Bytes& b) {
  auto r = lesen(b);
  return r ? std::string("(gelesen)") : r.error();
}

TEST(NbtLesen, RefusesDamagedDataWithItsText) {
  struct Fall {
    const char* was;
    Bytes bytes;
    std::string text;
  };
  const std::string ende(DATEN_ENDE);
  const Fall faelle[] = {
      {"leer", {}, ende},
      {"Wurzel ist String", hex("08 0000"), "Wurzel ist Tag 8, erwartet Compound (10)"},
      {"Wurzel ist Typ 0", hex("00"), "Wurzel ist Tag 0, erwartet Compound (10)"},
      {"Wurzel ist Typ 255", hex("FF 0000 00"), "Wurzel ist Tag 255, erwartet Compound (10)"},
      {"nur der Typ", hex("0A"), ende},
      {"halbe Namenslänge", hex("0A 00"), ende},
      {"ohne schließende 0", hex("0A 0000"), ende},
      {"Eintrag ohne Ende", hex("0A 0000 01 0001 78 05"), ende},
      {"Wurzelname zu lang", hex("0A 0005 41 00"), "Text länger als die Datei"},
      {"Eintragsname zu lang", hex("0A 0000 01 0003 78 00"), "Text länger als die Datei"},
      {"String zu lang", wurzel_mit(8, hex("0004 41 42")), "Text länger als die Datei"},
      {"String ohne Länge", hex("0A 0000 08 0001 78 00"), ende},
      {"Short abgeschnitten", hex("0A 0000 02 0001 78 01"), ende},
      {"Int abgeschnitten", hex("0A 0000 03 0001 78 01 02 03"), ende},
      {"Long abgeschnitten", hex("0A 0000 04 0001 78 01 02 03 04 05 06 07"), ende},
      {"Double abgeschnitten", hex("0A 0000 06 0001 78 3F F0 00"), ende},
      {"Anzahl abgeschnitten", hex("0A 0000 07 0001 78 00 00 01"), ende},
      {"Byte_Array negativ", wurzel_mit(7, hex("FFFFFFFF")), "negative Länge"},
      {"Int_Array negativ", wurzel_mit(11, hex("80000000")), "negative Länge"},
      {"Liste negativ", wurzel_mit(9, hex("01 FFFFFFFE")), "negative Länge"},
      // Two bytes follow the count (AA and the close): three is one too many.
      {"Byte_Array eins zu lang", wurzel_mit(7, hex("00000003 AA")), "Länge größer als die Datei"},
      {"Byte_Array passt, Ende fehlt", hex("0A 0000 07 0001 78 00000002 AA 00"), ende},
      // The bound counts bytes, not elements: two Ints pass it and then run out.
      {"Int_Array über das Ende", wurzel_mit(11, hex("00000002 00000001")), ende},
      {"Long_Array zu lang", wurzel_mit(12, hex("7FFFFFFF 00")), "Länge größer als die Datei"},
      {"Liste zu lang", wurzel_mit(9, hex("01 00000010 01")), "Länge größer als die Datei"},
      {"Liste Typ 0 mit Element", wurzel_mit(9, hex("00 00000001")), "unbekannter Tag-Typ 0"},
      {"Liste Typ 13 mit Element", wurzel_mit(9, hex("0D 00000001 00")), "unbekannter Tag-Typ 13"},
      {"Eintrag Typ 13", hex("0A 0000 0D 0001 78 00"), "unbekannter Tag-Typ 13"},
      {"Eintrag Typ 255", hex("0A 0000 FF 0001 78 00"), "unbekannter Tag-Typ 255"},
      {"einzelnes hohes Surrogat", wurzel_mit(8, text_nutzlast(hex("ED A0 80"))),
       "einzelnes Surrogat im Text"},
      {"einzelnes tiefes Surrogat", wurzel_mit(8, text_nutzlast(hex("ED B8 80"))),
       "einzelnes Surrogat im Text"},
      {"hohes Surrogat vor Buchstabe", wurzel_mit(8, text_nutzlast(hex("ED A0 BD 41"))),
       "einzelnes Surrogat im Text"},
      {"zwei hohe Surrogate", wurzel_mit(8, text_nutzlast(hex("ED A0 BD ED A0 BD"))),
       "einzelnes Surrogat im Text"},
      {"vertauschte Surrogate", wurzel_mit(8, text_nutzlast(hex("ED B8 80 ED A0 BD"))),
       "einzelnes Surrogat im Text"},
      {"Surrogat im Namen", hex("0A 0003 ED A0 80 00"), "einzelnes Surrogat im Text"},
      {"vier Bytes UTF-8", wurzel_mit(8, text_nutzlast(hex("F0 9F 98 80"))),
       "ungültiges modifiziertes UTF-8"},
      {"einzelnes Folgebyte", wurzel_mit(8, text_nutzlast(hex("80"))),
       "ungültiges modifiziertes UTF-8"},
      {"Folgebyte fehlt vor Textende", wurzel_mit(8, text_nutzlast(hex("41 C3"))),
       "ungültiges modifiziertes UTF-8"},
      {"drittes Byte fehlt vor Textende", wurzel_mit(8, text_nutzlast(hex("E2 82"))),
       "ungültiges modifiziertes UTF-8"},
      {"Folgebyte ist keins", wurzel_mit(8, text_nutzlast(hex("E2 82 41"))),
       "ungültiges modifiziertes UTF-8"},
      {"Byte FF", wurzel_mit(8, text_nutzlast(hex("FF"))), "ungültiges modifiziertes UTF-8"},
      {"Compounds 513 tief", verschachtelte_compounds(513), "zu tief verschachtelt"},
      {"Listen 513 tief", verschachtelte_listen(513), "zu tief verschachtelt"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(lesefehler(f.bytes), f.text) << f.was;
}

TEST(NbtLesen, DepthLimitIsInclusive) {
  for (int tiefe : {1, 511, 512}) {
    EXPECT_TRUE(lesen(verschachtelte_compounds(tiefe)).has_value()) << tiefe;
    EXPECT_TRUE(lesen(verschachtelte_listen(tiefe)).has_value()) << tiefe;
  }
  // A leaf value counts like a container: a Byte at 513 is too deep as well.
  Bytes b = hex("0A 0000");
  for (int i = 0; i < 512; ++i) b.insert(b.end(), {0x0A, 0x00, 0x00});
  b.insert(b.end(), {0x01, 0x00, 0x00, 0x07});
  b.insert(b.end(), 513, 0x00);
  EXPECT_EQ(lesefehler(b), "zu tief verschachtelt");
}

TEST(NbtLesen, ForgedCountsFailWithoutHugeAllocations) {
  // A count just below the remaining bytes passes the bound; the elements then run out.
  Bytes b = wurzel_mit(12, verkettet({hex("00100000"), Bytes(0x100000, 0x00)}));
  b.pop_back();
  EXPECT_EQ(lesefehler(b), DATEN_ENDE);
  Bytes liste = wurzel_mit(9, verkettet({hex("03 00100000"), Bytes(0x100000, 0x00)}));
  liste.pop_back();
  EXPECT_EQ(lesefehler(liste), DATEN_ENDE);
}

TEST(NbtLesen, DecodesTexts) {
  struct Fall {
    const char* was;
    Bytes mutf8;
    std::string text;
  };
  const Fall faelle[] = {
      {"leer", {}, ""},
      {"ASCII", hex("48 61 6C 6C 6F"), "Hallo"},
      {"C0 80 ist U+0000", hex("41 C0 80 42"), std::string("A\0B", 3)},
      {"Byte 00 ist U+0000", hex("41 00 42"), std::string("A\0B", 3)},
      {"überlang E0 80 80", hex("E0 80 80"), std::string("\0", 1)},
      {"überlang C1 81", hex("C1 81"), "A"},
      {"zwei Bytes", hex("C3 A4"), "ä"},
      {"drei Bytes", hex("E2 80 9E E2 80 9C"), "„“"},
      {"Surrogatpaar", hex("ED A0 BD ED B8 80"), "\xF0\x9F\x98\x80"},
      {"höchstes Zeichen", hex("ED AF BF ED BF BF"), "\xF4\x8F\xBF\xBF"},
      {"U+FFFF", hex("EF BF BF"), "\xEF\xBF\xBF"},
  };
  for (const Fall& f : faelle) {
    auto r = lesen(wurzel_mit(8, text_nutzlast(f.mutf8)));
    ASSERT_TRUE(r.has_value()) << f.was << ": " << r.error();
    const Tag* x = get(r->wert, "x");
    ASSERT_NE(x, nullptr) << f.was;
    EXPECT_EQ(std::get<std::string>(x->wert), f.text) << f.was;
  }
}

TEST(NbtLesen, KeepsRootNameDuplicatesAndIgnoresTrailingBytes) {
  const Bytes b = hex("0A 0002 57 75  03 0001 61 00000001  08 0001 61 0002 68 69  00  DE AD BE EF");
  auto r = lesen(b);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->name, "Wu");
  ASSERT_EQ(r->wert.eintraege.size(), 2u);
  EXPECT_EQ(r->wert.eintraege[0].name, "a");
  EXPECT_EQ(r->wert.eintraege[1].name, "a");
  // Lookup finds the first of the two.
  ASSERT_NE(get(r->wert, "a"), nullptr);
  EXPECT_EQ(std::get<std::int32_t>(get(r->wert, "a")->wert), 1);
  EXPECT_EQ(get(r->wert, "b"), nullptr);
  EXPECT_EQ(get(Tag{std::string("a")}, "a"), nullptr);

  auto w = schreiben(r->name, r->wert);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(*w, Bytes(b.begin(), b.end() - 4));
}

TEST(NbtLesen, NumbersAreBigEndianAndFloatsKeepTheirBits) {
  const Bytes b =
      hex("0A 0000"
          " 01 0001 62 80"
          " 02 0001 73 8001"
          " 03 0001 69 80000001"
          " 04 0001 6C 8000000000000002"
          " 05 0001 66 7FA00001"  // a signalling NaN
          " 06 0001 64 8000000000000000"
          " 07 0001 41 00000002 7F 80"
          " 0B 0001 49 00000001 FFFFFFFE"
          " 0C 0001 4C 00000001 7FFFFFFFFFFFFFFF"
          " 00");
  auto r = lesen(b);
  ASSERT_TRUE(r.has_value()) << r.error();
  const Compound& c = r->wert;
  EXPECT_EQ(std::get<std::int8_t>(get(c, "b")->wert), -128);
  EXPECT_EQ(std::get<std::int16_t>(get(c, "s")->wert), -32767);
  EXPECT_EQ(std::get<std::int32_t>(get(c, "i")->wert), -2147483647);
  EXPECT_EQ(std::get<std::int64_t>(get(c, "l")->wert),
            std::numeric_limits<std::int64_t>::min() + 2);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<float>(get(c, "f")->wert)), 0x7FA00001u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<double>(get(c, "d")->wert)), 0x8000000000000000u);
  EXPECT_EQ(std::get<ByteArray>(get(c, "A")->wert), (ByteArray{127, -128}));
  EXPECT_EQ(std::get<IntArray>(get(c, "I")->wert), (IntArray{-2}));
  EXPECT_EQ(std::get<LongArray>(get(c, "L")->wert),
            (LongArray{std::numeric_limits<std::int64_t>::max()}));
  auto w = schreiben(r->name, r->wert);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(*w, b);
}

TEST(NbtRundreise, BytesSurviveReadAndWrite) {
  struct Fall {
    const char* was;
    Bytes bytes;
  };
  const Fall faelle[] = {
      {"leere Wurzel", hex("0A 0000 00")},
      {"Wurzelname", verkettet({hex("0A"), text_nutzlast("Wurzel „ä“"), hex("00")})},
      {"leere Liste Typ 0", wurzel_mit(9, hex("00 00000000"))},
      {"leere Liste Typ 8", wurzel_mit(9, hex("08 00000000"))},
      {"leere Liste unbekannter Typ", wurzel_mit(9, hex("63 00000000"))},
      {"Liste von Listen", wurzel_mit(9, hex("09 00000002 01 00000001 05 08 00000000"))},
      {"Liste von Compounds", wurzel_mit(9, hex("0A 00000002 01 0001 6E 01 00 00"))},
      {"leere Felder", wurzel_mit(11, hex("00000000"))},
      {"Surrogatpaar", wurzel_mit(8, text_nutzlast(hex("ED A0 BD ED B8 80")))},
      {"U+0000 als C0 80", wurzel_mit(8, text_nutzlast(hex("C0 80")))},
      {"doppelte Namen", hex("0A 0000 01 0001 61 01 01 0001 61 02 01 0001 62 03 00")},
      {"Compounds 512 tief", verschachtelte_compounds(512)},
  };
  for (const Fall& f : faelle) {
    auto r = lesen(f.bytes);
    ASSERT_TRUE(r.has_value()) << f.was << ": " << r.error();
    auto w = schreiben(r->name, r->wert);
    ASSERT_TRUE(w.has_value()) << f.was << ": " << w.error();
    EXPECT_EQ(*w, f.bytes) << f.was;
  }
}

TEST(NbtRundreise, NonCanonicalTextsReadBackEqual) {
  // A raw 00 and overlong forms are accepted but written in the canonical form.
  const Bytes b = wurzel_mit(8, text_nutzlast(hex("00 E0 80 80 C1 81")));
  auto r = lesen(b);
  ASSERT_TRUE(r.has_value()) << r.error();
  auto w = schreiben(r->name, r->wert);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(*w, wurzel_mit(8, text_nutzlast(hex("C0 80 C0 80 41"))));
  auto zurueck = lesen(*w);
  ASSERT_TRUE(zurueck.has_value());
  EXPECT_EQ(*zurueck, *r);
}

TEST(NbtSchreiben, EncodesModifiedUtf8) {
  struct Fall {
    const char* was;
    std::string text;
    Bytes mutf8;
  };
  const Fall faelle[] = {
      {"leer", "", {}},
      {"U+0000", std::string("\0", 1), hex("C0 80")},
      {"U+007F", "\x7F", hex("7F")},
      {"U+0080", "\xC2\x80", hex("C2 80")},
      {"U+07FF", "\xDF\xBF", hex("DF BF")},
      {"U+0800", "\xE0\xA0\x80", hex("E0 A0 80")},
      {"U+FFFF", "\xEF\xBF\xBF", hex("EF BF BF")},
      {"U+1F600", "\xF0\x9F\x98\x80", hex("ED A0 BD ED B8 80")},
      {"U+10000", "\xF0\x90\x80\x80", hex("ED A0 80 ED B0 80")},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", hex("ED AF BF ED BF BF")},
  };
  for (const Fall& f : faelle) {
    auto kodiert = mutf8_schreiben(f.text);
    ASSERT_TRUE(kodiert.has_value()) << f.was;
    EXPECT_EQ(*kodiert, f.mutf8) << f.was;
    auto dekodiert = mutf8_lesen(f.mutf8);
    ASSERT_TRUE(dekodiert.has_value()) << f.was;
    EXPECT_EQ(*dekodiert, f.text) << f.was;
  }
}

TEST(NbtSchreiben, RefusesWhatCannotBeWritten) {
  auto compound_mit = [](Tag wert) {
    Compound c;
    c.eintraege.push_back({"x", std::move(wert)});
    return c;
  };
  Liste gemischt;
  gemischt.element_typ = 10;
  gemischt.elemente.push_back({Compound{}});
  gemischt.elemente.push_back({std::string("a")});
  Liste tief_gemischt;
  tief_gemischt.element_typ = 9;
  tief_gemischt.elemente.push_back({gemischt});

  struct Fall {
    const char* was;
    std::string name;
    Compound wert;
    std::string text;
  };
  const Fall faelle[] = {
      {"gemischte Liste", "", compound_mit({gemischt}), "Liste mit gemischten Typen"},
      {"gemischte Liste in Liste", "", compound_mit({tief_gemischt}), "Liste mit gemischten Typen"},
      {"Text 65536 Bytes", "", compound_mit({std::string(65536, 'a')}),
       "Text länger als 65535 Bytes"},
      {"32768 × U+0000", "", compound_mit({std::string(32768, '\0')}),
       "Text länger als 65535 Bytes"},
      {"10923 × U+1F600", "", compound_mit({[] {
         std::string s;
         for (int i = 0; i < 10923; ++i) s += "\xF0\x9F\x98\x80";
         return s;
       }()}),
       "Text länger als 65535 Bytes"},
      {"Wurzelname zu lang", std::string(65536, 'n'), {}, "Text länger als 65535 Bytes"},
      {"Ungültiges UTF-8", "", compound_mit({std::string("\xC3")}), "ungültiges UTF-8 im Text"},
      {"Surrogat als UTF-8", "", compound_mit({std::string("\xED\xA0\x80")}),
       "ungültiges UTF-8 im Text"},
      {"überlanges UTF-8", "", compound_mit({std::string("\xC0\x80")}), "ungültiges UTF-8 im Text"},
  };
  for (const Fall& f : faelle) {
    auto w = schreiben(f.name, f.wert);
    ASSERT_FALSE(w.has_value()) << f.was;
    EXPECT_EQ(w.error(), f.text) << f.was;
  }
  // At the limit itself the text still fits.
  auto grenze = schreiben("", compound_mit({std::string(65535, 'a')}));
  ASSERT_TRUE(grenze.has_value()) << grenze.error();
  EXPECT_EQ(grenze->size(), 3u + 1 + 2 + 1 + 2 + 65535 + 1);
}

TEST(NbtSchreiben, ListTypeComesFromTheElements) {
  Liste l;
  l.element_typ = 3;  // stale: the elements are Strings
  l.elemente.push_back({std::string("a")});
  Compound c;
  c.eintraege.push_back({"x", {l}});
  auto w = schreiben("", c);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(*w, wurzel_mit(9, hex("08 00000001 0001 61")));
}

TEST(NbtSchreiben, WritesAnyRootTag) {
  auto w = schreiben("r", Tag{std::int16_t{258}});
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(*w, hex("02 0001 72 0102"));
}

TEST(NbtGleichheit, ComparesFloatsByBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Tag{nan}, Tag{nan});
  EXPECT_NE(Tag{0.0f}, Tag{-0.0f});
  EXPECT_NE(Tag{std::int32_t{1}}, Tag{std::int64_t{1}});
}

}  // namespace
}  // namespace vilm::nbt
