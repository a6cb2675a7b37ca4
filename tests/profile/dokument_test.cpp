// The document type on its own: what finding, setting, removing and comparing do to it.
#include "profile/dokument.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vilm::profil {
namespace {

// Parses text the test expects to be valid. A failure is reported with the parser's message, and
// the test goes on with an empty document instead of reading a missing value.
Dokument json(std::string_view text) {
  auto d = json_lesen(text);
  EXPECT_TRUE(d) << d.error();
  return d ? *d : Dokument();
}

// Names in the order stored, so comparing the lists checks the order of the members too.
std::vector<std::string> namen(const Dokument& o) {
  std::vector<std::string> n;
  for (const auto& m : o.mitglieder()) n.push_back(m.name);
  return n;
}

TEST(Dokument, NumbersCompareByValueUnlessHeldAsTheirText) {
  struct Fall {
    const char* a;
    const char* b;
    bool gleich;
  };
  // The number 1e400 is beyond a double and is compared as text, so 1E400 differs from it. The
  // 30-digit numbers differ in the last digit only, which a double could not tell apart. For
  // objects the order of the members counts.
  const Fall faelle[] = {
      {"1", "1.0", true},  // whole number and fraction of the same value
      {"-7", "-7.0", true},
      {"1e+100", "1e+100", true},
      {"-0.0", "0.0", true},
      {"1.5", "1.50", false},  // 1.50 is held as its text
      {"1e400", "1e400", true},
      {"1e400", "1E400", false},
      {"-0", "0", false},
      {"123456789012345678901234567890", "123456789012345678901234567890", true},
      {"123456789012345678901234567890", "123456789012345678901234567891", false},
      {"1", "2", false},
      {"1", "\"1\"", false},
      {"null", "{}", false},
      {"[1,2]", "[2,1]", false},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},  // members in another order
      {R"({"a":1,"b":[true,null]})", R"({"a":1.0,"b":[true,null]})", true},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.a) + " vs " + f.b);
    EXPECT_EQ(json(f.a) == json(f.b), f.gleich);
    // Compared the other way round as well, since equality has to be symmetric even when the sides
    // are held differently, like 1 and 1.0.
    EXPECT_EQ(json(f.b) == json(f.a), f.gleich);
  }
  // Numbers made from C++ integer types have to equal the parsed ones, up to the largest unsigned
  // 64-bit value.
  EXPECT_EQ(Dokument(4242), json("4242"));
  EXPECT_EQ(Dokument(-7L), json("-7"));
  EXPECT_EQ(Dokument(std::numeric_limits<std::uint64_t>::max()), json("18446744073709551615"));
}

TEST(Dokument, WholeNumbersWithinSixtyFourSignedBits) {
  // One step past either limit gives nullopt instead of a wrapped number. The spelling matters
  // too: 1.0 equals 1 in a comparison, yet it is no whole number here, and neither are 1e2 and -0.
  const std::pair<const char*, std::optional<std::int64_t>> faelle[] = {
      {"42", 42},
      {"-42", -42},
      {"0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1.0", std::nullopt},
      {"1e2", std::nullopt},
      {"-0", std::nullopt},
      {"\"1\"", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& [text, wert] : faelle) {
    SCOPED_TRACE(text);
    EXPECT_EQ(json(text).ganzzahl(), wert);
  }
}

TEST(Dokument, SettingReplacesInPlaceAppendsNewAndRemovingClosesTheGap) {
  Dokument d = json(R"({"a":1,"b":2,"c":3})");
  // b exists and keeps its second place with the new value; d is new and goes to the end.
  d.setzen("b", "neu");
  d.setzen("d", Dokument::feld());
  EXPECT_EQ(namen(d), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(*d.finden("b"), Dokument("neu"));
  EXPECT_TRUE(d.entfernen("a"));
  // A second removal finds nothing and says so with false, leaving the rest alone.
  EXPECT_FALSE(d.entfernen("a"));
  EXPECT_EQ(namen(d), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(d.groesse(), 3u);
  // Fixes the written form: two blanks per level, an empty array as [] on one line and a line
  // break at the end.
  EXPECT_EQ(als_json(d), "{\n  \"b\": \"neu\",\n  \"c\": 3,\n  \"d\": []\n}\n");

  // Finding and removing in something that is no object finds nothing and changes nothing.
  for (const char* kein_objekt : {"[1]", "\"a\"", "null", "7"}) {
    SCOPED_TRACE(kein_objekt);
    Dokument k = json(kein_objekt);
    EXPECT_EQ(k.finden("a"), nullptr);
    EXPECT_FALSE(k.entfernen("a"));
    EXPECT_TRUE(k.mitglieder().empty());
    // Compared with a freshly parsed copy, to show that the calls above left the value untouched.
    EXPECT_EQ(k, json(kein_objekt));
  }
}

// Values made in code come out in the same text form and read back as the same document.
TEST(Dokument, BuiltInCodeWritesAndReadsBack) {
  Dokument d = Dokument::objekt();
  // Quotes, backslash and line break have to be escaped; the umlauts and & are written as they
  // are.
  d.setzen("text", std::string("Wölfe \"&\" \\ Bären\n"));
  // The largest unsigned and the smallest signed 64-bit value. No single 64-bit integer type holds
  // both, and a double would round the first.
  d.setzen("gross", std::numeric_limits<std::uint64_t>::max());
  d.setzen("klein", std::numeric_limits<std::int64_t>::min());
  d.setzen("ja", true);
  d.setzen("nichts", nullptr);
  Dokument feld = Dokument::feld();
  feld.anhaengen(Dokument::objekt());
  // A literal 0 could also pass for a null pointer in C++; the expected text shows that it is
  // stored as the number 0, not as null.
  feld.anhaengen(0);
  d.setzen("feld", std::move(feld));
  const std::string text = als_json(d);
  EXPECT_EQ(
      text,
      "{\n  \"text\": \"Wölfe \\\"&\\\" \\\\ Bären\\n\",\n  \"gross\": 18446744073709551615,\n"
      "  \"klein\": -9223372036854775808,\n  \"ja\": true,\n  \"nichts\": null,\n"
      "  \"feld\": [\n    {},\n    0\n  ]\n}\n");
  // Equality includes the order of the members and the numbers, so nothing may be lost on the way
  // through the text.
  EXPECT_EQ(json(text), d);
  ASSERT_EQ(d.finden("feld")->elemente().size(), 2u);
  EXPECT_TRUE(d.finden("feld")->elemente()[0].ist_objekt());
}

// Positions in an error count the bytes the caller cut off before the text.
TEST(Dokument, ErrorPositionsCountTheBytesBefore) {
  // Bytes count from 0: the braces are 0 and 1, the blank is 2 and the x is 3. With 6 bytes cut
  // off before, the same x is reported at 3 + 6 = 9.
  auto ohne = json_lesen("{} x");
  ASSERT_FALSE(ohne);
  EXPECT_EQ(ohne.error(), "Text nach dem Wert bei Byte 3");
  auto mit = json_lesen("{} x", 6);
  ASSERT_FALSE(mit);
  EXPECT_EQ(mit.error(), "Text nach dem Wert bei Byte 9");
  // Text that breaks off has no offending byte, so the message speaks of the end instead of a
  // position.
  auto ende = json_lesen("[1,");
  ASSERT_FALSE(ende);
  EXPECT_EQ(ende.error(), "Wert fehlt am Ende");
}

}  // namespace
}  // namespace vilm::profil
