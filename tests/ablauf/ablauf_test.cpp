#include <gtest/gtest.h>

#include "ablauf/einrichten.hpp"

namespace vilm {
namespace {

// What each choice does to the run is in lauf_test.cpp (Lauf.ModeAndPresenceDecideWhichStepsRun).
TEST(SchritteWaehlen, ModeAndPresenceDecideTheJavaAndNeoforgeSteps) {
  struct Fall {
    Modus modus;
    bool vorhanden;
    SchrittWahl wahl;
  };
  const Fall faelle[] = {
      {Modus::Installieren, false, SchrittWahl::Ausfuehren},
      {Modus::Installieren, true, SchrittWahl::SchonDa},
      {Modus::Reparieren, false, SchrittWahl::Ausfuehren},
      {Modus::Reparieren, true, SchrittWahl::Ausfuehren},
      {Modus::Probelauf, true, SchrittWahl::SchonDa},
      {Modus::Probelauf, false, SchrittWahl::Ausgelassen},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(schritte_waehlen(f.modus, f.vorhanden), f.wahl)
        << static_cast<int>(f.modus) << " " << f.vorhanden;
  }
}

TEST(Ergebnis, JsonMembersInOrder) {
  Ergebnis e;
  e.spielordner = "/mc/vilm-tronk";
  e.profil_dateien = {"/mc/launcher_profiles.json"};
  e.java_args = "-Xmx4G -Xms1G -XX:+UseG1GC";
  e.speicher = {8, 4, std::string("Hinweis")};
  e.neoforge_neu = true;
  EXPECT_EQ(als_json(e).dump(),
            R"({"spielordner":"/mc/vilm-tronk","profil_dateien":["/mc/launcher_profiles.json"],)"
            R"("java_args":"-Xmx4G -Xms1G -XX:+UseG1GC","speicher":{"gesamt_gb":8,"xmx_gb":4,)"
            R"("hinweis":"Hinweis"},"neoforge_neu":true,"nachladen_mb":150})");
  e.speicher.hinweis.reset();
  e.profil_dateien.clear();
  e.neoforge_neu = false;
  EXPECT_EQ(als_json(e)["speicher"]["hinweis"], nullptr);
  EXPECT_EQ(als_json(e)["profil_dateien"], nlohmann::ordered_json::array());
  EXPECT_EQ(als_json(e)["neoforge_neu"], false);
}

}  // namespace
}  // namespace vilm
