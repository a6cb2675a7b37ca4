#include "grundlage/fortschritt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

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

// A download of unknown or zero size has no share (no division by zero); a known one is scaled
// into the part of the step it stands for.
TEST(Fortschritt, DownloadShareOnlyForAKnownSize) {
  struct Fall {
    std::uint64_t geladen;
    std::optional<std::uint64_t> gesamt;
    double bis;
    std::optional<double> anteil;
  };
  const Fall faelle[] = {
      {10, std::nullopt, 1.0, std::nullopt},
      {0, 0, 1.0, std::nullopt},
      {5, 0, 0.1, std::nullopt},
      {0, 8, 1.0, 0.0},
      {2, 8, 1.0, 0.25},
      {8, 8, 1.0, 1.0},
      {4, 8, 0.1, 0.1 * 0.5},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(ladeanteil(f.geladen, f.gesamt, f.bis), f.anteil)
        << f.geladen << " of " << f.gesamt.value_or(0) << " up to " << f.bis;
  }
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
