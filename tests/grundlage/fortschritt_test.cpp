#include "grundlage/fortschritt.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vilm {
namespace {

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
