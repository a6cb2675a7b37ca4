#include "grundlage/utf8.hpp"

#include <gtest/gtest.h>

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

TEST(Utf8, AsciiFoldingLeavesOtherBytesAlone) {
  EXPECT_EQ(ascii_klein("Minecraft LAUNCHER"), "minecraft launcher");
  EXPECT_EQ(ascii_klein("ÄÖÜ İ Ｍ"), "ÄÖÜ İ Ｍ");
}

}  // namespace
}  // namespace vilm
