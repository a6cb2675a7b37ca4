#include "grundlage/fortschritt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vilm {
namespace {

TEST(Fortschritt, JsonForms) {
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

TEST(Fortschritt, ShortestDecimalReadsBackExactly) {
  // Values the installer's progress formula produces.
  for (int n = 0; n < 2000; n += 7) {
    double d = 0.1 + 0.85 * (1.0 - std::exp(-n / 250.0));
    std::string s = zahl_text(d);
    EXPECT_EQ(std::stod(s), d) << s;
    // Shortest: dropping the last digit must change the value.
    if (s.size() > 3) {
      EXPECT_NE(std::stod(s.substr(0, s.size() - 1)), d) << s;
    }
  }
  EXPECT_EQ(zahl_text(0.25), "0.25");
  EXPECT_EQ(zahl_text(0.1 * 3), "0.30000000000000004");
}

TEST(FortschrittZeile, PadsStepAndStateToFixedColumns) {
  EXPECT_EQ(fortschritt_zeile({Schritt::Java, SchrittZustand::Laeuft, "Frage nach Java …", 0.5}),
            "[java       ] laeuft        Frage nach Java …");
  EXPECT_EQ(fortschritt_zeile({Schritt::Automodpack, SchrittZustand::Uebersprungen, "x", {}}),
            "[automodpack] uebersprungen x");
  EXPECT_EQ(fortschritt_zeile({Schritt::Fertig, SchrittZustand::Fertig, "", {}}),
            "[fertig     ] fertig        ");
}

}  // namespace
}  // namespace vilm
