// The JSON forms the page receives.
#include "befehle/seitenformen.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vilm {
namespace {

TEST(SeitenformFehler, JsonHasMembersInOrder) {
  Fehler f{"T", "a „b“ – c", "x\ny"};
  EXPECT_EQ(als_json(f).dump(), R"({"titel":"T","text":"a „b“ – c","technik":"x\ny"})");
}

TEST(SeitenformFortschritt, JsonForms) {
  struct Fall {
    Fortschritt f;
    const char* json;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Fall faelle[] = {
      {{Schritt::Java, SchrittZustand::Laeuft, "Frage nach Java …", std::nullopt},
       R"({"schritt":"java","zustand":"laeuft","text":"Frage nach Java …","anteil":null})"},
      {{Schritt::Neoforge, SchrittZustand::Laeuft, "x", 0.1},
       R"({"schritt":"neoforge","zustand":"laeuft","text":"x","anteil":0.1})"},
      {{Schritt::Automodpack, SchrittZustand::Fertig, "", 1.0},
       R"({"schritt":"automodpack","zustand":"fertig","text":"","anteil":1})"},
      {{Schritt::Profil, SchrittZustand::Uebersprungen, "a\"b\\c\n", 0.0},
       R"({"schritt":"profil","zustand":"uebersprungen","text":"a\"b\\c\n","anteil":0})"},
      {{Schritt::Fertig, SchrittZustand::Fertig, "t", nan},
       R"({"schritt":"fertig","zustand":"fertig","text":"t","anteil":null})"},
      {{Schritt::Fertig, SchrittZustand::Fertig, "t", inf},
       R"({"schritt":"fertig","zustand":"fertig","text":"t","anteil":null})"},
      {{Schritt::Fertig, SchrittZustand::Fertig, "t", -inf},
       R"({"schritt":"fertig","zustand":"fertig","text":"t","anteil":null})"},
      {{Schritt::Java, SchrittZustand::Laeuft, "t", 1.0 / 3.0},
       R"({"schritt":"java","zustand":"laeuft","text":"t","anteil":0.3333333333333333})"},
  };
  for (const auto& fall : faelle) EXPECT_EQ(als_json_text(fall.f), fall.json);
}

}  // namespace
}  // namespace vilm
