#include "launcher/speicher.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace vilm {
namespace {

constexpr std::uint64_t GB = 1ull << 30;

std::string text_a(int gb) {
  return "Dein Computer hat nur " + std::to_string(gb) +
         " GB Arbeitsspeicher. Vilm-Tronk hat viele Mods und kann darauf ruckeln. Schließ beim "
         "Spielen alle anderen Programme und schalte im Spiel die Shader aus (Taste K).";
}
std::string text_b(int gb) {
  return "Dein Computer hat " + std::to_string(gb) +
         " GB Arbeitsspeicher. Das reicht – aber schließ beim Spielen am besten andere Programme "
         "wie den Browser, dann läuft es flüssiger.";
}

TEST(Speicher, SizingTable) {
  struct Fall {
    std::uint64_t bytes;
    Speicher erwartet;
  };
  const Fall faelle[] = {
      {0, {0, 4, text_a(0)}},
      {1, {0, 4, text_a(0)}},
      {GB / 2, {1, 4, text_a(1)}},  // half rounds away from zero
      {4 * GB, {4, 4, text_a(4)}},
      {6 * GB + GB / 2, {7, 4, text_a(7)}},
      {7 * GB - 1, {7, 4, text_a(7)}},
      {7 * GB, {7, 4, text_b(7)}},
      {8 * GB, {8, 4, text_b(8)}},
      {static_cast<std::uint64_t>(10.6 * GB), {11, 4, text_b(11)}},
      {11 * GB - 1, {11, 4, text_b(11)}},
      {11 * GB, {11, 5, std::nullopt}},
      {15 * GB - 1, {15, 5, std::nullopt}},
      {15 * GB, {15, 6, std::nullopt}},
      {16 * GB, {16, 6, std::nullopt}},
      {128 * GB, {128, 6, std::nullopt}},
      {std::numeric_limits<std::uint64_t>::max(),
       {std::numeric_limits<std::uint32_t>::max(), 6, std::nullopt}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.bytes);
    EXPECT_EQ(speicher_bemessen(f.bytes), f.erwartet);
  }
}

TEST(Speicher, JsonFormAndJavaArguments) {
  EXPECT_EQ(als_json(speicher_bemessen(16 * GB)).dump(),
            R"({"gesamt_gb":16,"xmx_gb":6,"hinweis":null})");
  EXPECT_EQ(als_json(speicher_bemessen(8 * GB)).dump(),
            R"({"gesamt_gb":8,"xmx_gb":4,"hinweis":")" + text_b(8) + "\"}");
  EXPECT_EQ(java_args(speicher_bemessen(16 * GB)), "-Xmx6G -Xms1G -XX:+UseG1GC");
  EXPECT_EQ(java_args(speicher_bemessen(12 * GB)), "-Xmx5G -Xms1G -XX:+UseG1GC");
  EXPECT_EQ(java_args(speicher_bemessen(2 * GB)), "-Xmx4G -Xms1G -XX:+UseG1GC");
}

#if defined(__linux__)
TEST(Speicher, MeasuredTotalMatchesMeminfo) {
  std::ifstream f("/proc/meminfo");
  std::string name;
  std::uint64_t kb = 0;
  while (f >> name >> kb) {
    if (name == "MemTotal:") break;
    f.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  ASSERT_EQ(name, "MemTotal:");
  EXPECT_EQ(speicher_messen(), kb * 1024);
}
#endif

}  // namespace
}  // namespace vilm
