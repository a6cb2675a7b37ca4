#include "grundlage/utf8.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "launcher/orte.hpp"

namespace vilm {
namespace {

struct Fall {
  std::string_view eingabe;
  std::string_view ersetzt;
  std::optional<std::size_t> stelle;
};

const std::string_view FFFD = "\xEF\xBF\xBD";

TEST(Utf8, MaximalIllFormedSubpartsBecomeOneReplacementEach) {
  const Fall faelle[] = {
      {"", "", std::nullopt},
      {"launcher_profiles.json", "launcher_profiles.json", std::nullopt},
      {"Größe – „ok“ 🎮", "Größe – „ok“ 🎮", std::nullopt},
      {"a\x80z", "a\xEF\xBF\xBDz", 1},
      {"\xC3", "\xEF\xBF\xBD", 0},                                  // cut at the end
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 0},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 0},  // surrogate
      {"\xF0\x9F\x8E", "\xEF\xBF\xBD", 0},                          // one subpart
      {"\xF0\x9F\x8E"
       "x",
       "\xEF\xBF\xBDx", 0},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 0},
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A",
       0},
      {"12345678\xFF", "12345678\xEF\xBF\xBD", 8},  // after an ASCII run of eight
      {"\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD", 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::PrintToString(std::string(f.eingabe)));
    EXPECT_EQ(utf8_ersetzt(f.eingabe), f.ersetzt);
    EXPECT_EQ(utf8_fehlerstelle(f.eingabe), f.stelle);
  }
}

TEST(Utf8, DisplayFormOfAPathReplacesInvalidBytes) {
  EXPECT_EQ(anzeige("/home/\xFFkind/.minecraft"), "/home/" + std::string(FFFD) + "kind/.minecraft");
  EXPECT_EQ(anzeige("/Users/jürgen/Library"), "/Users/jürgen/Library");
}

TEST(Utf8, ValidityRejectsOverlongSurrogatesAndTruncation) {
  EXPECT_TRUE(utf8_gueltig("Größe – „gut“ 😀"));
  EXPECT_FALSE(utf8_gueltig("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(utf8_gueltig("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(utf8_gueltig("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(utf8_gueltig("\xE2\x82"));          // cut short
  EXPECT_FALSE(utf8_gueltig("\x80"));
}

// Every White_Space character counts at either end, each with its byte length; look-alikes and
// broken sequences do not.
TEST(Utf8, WhiteSpaceAtEitherEnd) {
  struct Fall {
    std::string_view text;
    std::size_t vorne, hinten;
  };
  const Fall faelle[] = {
      {"", 0, 0},
      {" a\t", 1, 1},
      {"\x0B\x0C\r\n", 1, 1},
      {"\u0085x\u00A0", 2, 2},
      {"\u1680x\u2000", 3, 3},
      {"\u200Ax\u2028", 3, 3},
      {"\u2029x\u202F", 3, 3},
      {"\u205Fx\u3000", 3, 3},
      {"\u200Bx\u2060", 0, 0},  // zero-width: not white space
      {"\u180Ex\uFEFF", 0, 0},
      {"\u0084x\u0086", 0, 0},
      {"\x08x\x1C", 0, 0},
      {"\xC2", 0, 0},  // cut short
      {"\xE2\x80", 0, 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::PrintToString(std::string(f.text)));
    EXPECT_EQ(leerraum_vorne(f.text), f.vorne);
    EXPECT_EQ(leerraum_hinten(f.text), f.hinten);
  }
  EXPECT_EQ(ohne_leerraum("\u3000 \t vilm-tronk.de\u00A0\n\u2003"), "vilm-tronk.de");
  EXPECT_EQ(ohne_leerraum(" \u2003 "), "");
  EXPECT_EQ(ohne_leerraum("a \u2003 b"), "a \u2003 b");
}

TEST(Utf8, HexDigestWithoutWhiteSpaceInLowerCase) {
  EXPECT_EQ(hex_normalisiert(" \tABCdef0123\r\n"), "abcdef0123");
  EXPECT_EQ(hex_normalisiert("\u00A0E76570A1\u3000"), "e76570a1");
  EXPECT_EQ(hex_normalisiert("ab cd"), "ab cd");  // inside stays: a wrong digest stays wrong
  EXPECT_EQ(hex_normalisiert(""), "");
}

TEST(Utf8, HexIsLowerCaseTwoDigitsPerByte) {
  const unsigned char bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
  EXPECT_EQ(als_hex(bytes, 4), "000fa0ff");
  EXPECT_EQ(als_hex(bytes, 0), "");
  EXPECT_EQ(als_hex(bytes, 4, HexSchrift::gross), "000FA0FF");
}

TEST(Utf8, OnlyHexDigitsInEitherCase) {
  EXPECT_TRUE(nur_hex("0123456789abcdefABCDEF"));
  EXPECT_TRUE(nur_hex(""));
  for (std::string_view falsch : {"g", "0x1f", "ab cd", "ab\n", "\xef\xbc\xa1", "-1", "a@"}) {
    SCOPED_TRACE(std::string(falsch));
    EXPECT_FALSE(nur_hex(falsch));
  }
}

// Archive names may take steps that stay put; a library path must name one place exactly.
TEST(Utf8, PathStaysInsideUnderEitherRule) {
  using namespace std::string_view_literals;
  struct Fall {
    std::string_view pfad;
    bool locker, streng;
  };
  const Fall faelle[] = {
      {"a/b/c.jar", true, true}, {"a..b/..c", true, true},      {"./bin/java", true, false},
      {"lib//x", true, false},   {"bin/", true, false},         {"", true, false},
      {"a/\0b"sv, true, false},  {"..", false, false},          {"a/../../b", false, false},
      {"a/..", false, false},    {"/etc/passwd", false, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::PrintToString(std::string(f.pfad)));
    EXPECT_EQ(bleibt_drinnen(f.pfad, Pfadregel::locker), f.locker);
    EXPECT_EQ(bleibt_drinnen(f.pfad, Pfadregel::streng), f.streng);
  }
}

// Control sequences from foreign text never reach a terminal or a log as they are.
TEST(Utf8, ControlCharactersBecomeVisible) {
  struct Fall {
    std::string_view eingabe, sichtbar, mit_zeilen;
  };
  using namespace std::string_view_literals;
  const Fall faelle[] = {
      {"Größe – „ok“ 🎮 C:\\pfad", "Größe – „ok“ 🎮 C:\\pfad", "Größe – „ok“ 🎮 C:\\pfad"},
      {"\x1b]0;gekapert\x07", "\\x1b]0;gekapert\\x07", "\\x1b]0;gekapert\\x07"},
      {"a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb"},
      {"eins\nzwei\r\n", "eins\\x0azwei\\x0d\\x0a", "eins\nzwei\\x0d\n"},
      {"\tat java.lang.Thread.run", "\tat java.lang.Thread.run", "\tat java.lang.Thread.run"},
      {"nul\0del\x7f"sv, "nul\\x00del\\x7f", "nul\\x00del\\x7f"},
      {"csi\u009b2J nel\u0085", "csi\\u009b2J nel\\u0085", "csi\\u009b2J nel\\u0085"},
      {"abc\u202Efdp.exe\u2066\u200F", "abc\\u202efdp.exe\\u2066\\u200f",
       "abc\\u202efdp.exe\\u2066\\u200f"},
      // A raw C1 byte is no UTF-8: replaced, so it cannot act as CSI either.
      {"roh\x9b"
       "2J",
       "roh\uFFFD"
       "2J",
       "roh\uFFFD"
       "2J"},
      {"\u00a0\u00a9\u200d", "\u00a0\u00a9\u200d", "\u00a0\u00a9\u200d"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(testing::PrintToString(std::string(f.eingabe)));
    EXPECT_EQ(sichtbar(f.eingabe), f.sichtbar);
    EXPECT_EQ(sichtbar_mit_zeilen(f.eingabe), f.mit_zeilen);
  }
}

TEST(Utf8, AsciiFoldingLeavesOtherBytesAlone) {
  EXPECT_EQ(ascii_klein("Minecraft LAUNCHER"), "minecraft launcher");
  EXPECT_EQ(ascii_klein("ÄÖÜ İ Ｍ"), "ÄÖÜ İ Ｍ");
}

// The one-line form the page and the log get: members in their order, a broken byte replaced
// instead of thrown at.
TEST(Utf8, CompactJsonKeepsOrderAndReplacesBrokenBytes) {
  nlohmann::ordered_json j;
  j["titel"] = "Ä";
  j["technik"] = std::string("a\xff");
  j["anzahl"] = 2;
  EXPECT_EQ(json_kompakt(j), "{\"titel\":\"Ä\",\"technik\":\"a\xef\xbf\xbd\",\"anzahl\":2}");
}

}  // namespace
}  // namespace vilm
