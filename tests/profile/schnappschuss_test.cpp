// Taking back the NeoForge installer's profile against the snapshot from before it ran.
#include "profile/schnappschuss.hpp"

#include <gtest/gtest.h>

namespace vilm::profil {
namespace {

constexpr std::string_view NF = "neoforge-21.1.226";

Dokument json(std::string_view text) {
  auto d = pruefen(text);
  EXPECT_TRUE(d) << d.error();
  return d ? *d : Dokument();
}

TEST(InstallerZuruecknehmen, UndoesOnlyWhatTheInstallerDid) {
  struct Fall {
    const char* name;
    std::string vorher;  // the file before the installer ran
    std::string jetzt;   // the file afterwards: the installer's work and the launcher's
    std::string soll;
    bool geaendert;
  };
  const Fall faelle[] = {
      {"its new profile goes, the installer's other member stays",
       R"({"profiles":{"a":{"name":"A","lastVersionId":"1.21.1"}},"x":1})",
       R"({"profiles":{"a":{"name":"A","lastVersionId":"1.21.1"},"neoforge":{"name":"NeoForge","lastVersionId":"neoforge-21.1.226"}},"x":1,"neoforgeInstaller":"21.1.226"})",
       R"({"profiles":{"a":{"name":"A","lastVersionId":"1.21.1"}},"x":1,"neoforgeInstaller":"21.1.226"})",
       true},
      {"a profile renamed and one added meanwhile stay",
       R"({"profiles":{"a":{"name":"A","lastVersionId":"1.21.1"}}})",
       R"({"profiles":{"a":{"name":"Umbenannt","lastVersionId":"1.21.1"},"neoforge":{"lastVersionId":"neoforge-21.1.226"},"neu":{"name":"Neu","lastVersionId":"1.20.4"}}})",
       R"({"profiles":{"a":{"name":"Umbenannt","lastVersionId":"1.21.1"},"neu":{"name":"Neu","lastVersionId":"1.20.4"}}})",
       true},
      {"a profile it pointed at its version gets its old value back, in its place",
       R"({"profiles":{"neoforge":{"name":"NeoForge","lastVersionId":"neoforge-21.1.100","icon":"Alt"},"b":{}}})",
       R"({"profiles":{"neoforge":{"name":"NeoForge","lastVersionId":"neoforge-21.1.226","icon":"Neu"},"b":{"name":"B"}}})",
       R"({"profiles":{"neoforge":{"name":"NeoForge","lastVersionId":"neoforge-21.1.100","icon":"Alt"},"b":{"name":"B"}}})",
       true},
      {"no profiles member before: it goes again", R"({"settings":{}})",
       R"({"settings":{},"profiles":{"neoforge":{"lastVersionId":"neoforge-21.1.226"}}})",
       R"({"settings":{}})", true},
      {"no profiles member before, the launcher added one meanwhile: that one stays",
       R"({"settings":{}})",
       R"({"settings":{},"profiles":{"neoforge":{"lastVersionId":"neoforge-21.1.226"},"l":{"lastVersionId":"1.21.1"}}})",
       R"({"settings":{},"profiles":{"l":{"lastVersionId":"1.21.1"}}})", true},
      {"the player's own profile on its version, replaced by the installer, comes back whole",
       R"({"profiles":{"neoforge":{"name":"Mein NeoForge","icon":"data:image/png;base64,AAA","javaArgs":"-Xmx6G","gameDir":"/home/kind/nf","lastVersionId":"neoforge-21.1.226","type":"custom"},"a":{"lastVersionId":"1.21.1"}}})",
       R"({"profiles":{"neoforge":{"name":"NeoForge","type":"custom","lastVersionId":"neoforge-21.1.226","icon":"Furnace"},"a":{"lastVersionId":"1.21.1","name":"A"}}})",
       R"({"profiles":{"neoforge":{"name":"Mein NeoForge","icon":"data:image/png;base64,AAA","javaArgs":"-Xmx6G","gameDir":"/home/kind/nf","lastVersionId":"neoforge-21.1.226","type":"custom"},"a":{"lastVersionId":"1.21.1","name":"A"}}})",
       true},
      {"members only moved count as a change: the order comes back too",
       R"({"profiles":{"n":{"icon":"I","lastVersionId":"neoforge-21.1.226"}}})",
       R"({"profiles":{"n":{"lastVersionId":"neoforge-21.1.226","icon":"I"}}})",
       R"({"profiles":{"n":{"icon":"I","lastVersionId":"neoforge-21.1.226"}}})", true},
      {"a profile on its version changed meanwhile, also ours in a repair, is put back as it was",
       R"({"profiles":{"vilm-tronk":{"name":"Vilm-Tronk","lastVersionId":"neoforge-21.1.226"}}})",
       R"({"profiles":{"vilm-tronk":{"name":"Vilm-Tronk","lastVersionId":"neoforge-21.1.226","lastUsed":"x"}}})",
       R"({"profiles":{"vilm-tronk":{"name":"Vilm-Tronk","lastVersionId":"neoforge-21.1.226"}}})",
       true},
      {"a profile on its version that nobody touched stays, and nothing is written",
       R"({"profiles":{"vilm-tronk":{"name":"Vilm-Tronk","lastVersionId":"neoforge-21.1.226","n":1.50}}})",
       R"({"profiles":{"vilm-tronk":{"name":"Vilm-Tronk","lastVersionId":"neoforge-21.1.226","n":1.50}}})",
       R"({"profiles":{"vilm-tronk":{"name":"Vilm-Tronk","lastVersionId":"neoforge-21.1.226","n":1.50}}})",
       false},
      {"one moved off its version meanwhile is not the installer's: it stays",
       R"({"profiles":{"neoforge":{"name":"N","lastVersionId":"neoforge-21.1.226"}}})",
       R"({"profiles":{"neoforge":{"name":"N","lastVersionId":"1.21.1"}}})",
       R"({"profiles":{"neoforge":{"name":"N","lastVersionId":"1.21.1"}}})", false},
      {"a profile deleted meanwhile is not brought back",
       R"({"profiles":{"a":{"lastVersionId":"1.21.1"},"b":{"lastVersionId":"neoforge-21.1.226"}}})",
       R"({"profiles":{"b":{"lastVersionId":"neoforge-21.1.226"}}})",
       R"({"profiles":{"b":{"lastVersionId":"neoforge-21.1.226"}}})", false},
      {"the installer never ran: nothing to do", R"({"profiles":{"a":{"lastVersionId":"1.21.1"}}})",
       R"({"profiles":{"a":{"lastVersionId":"1.21.1"}}})",
       R"({"profiles":{"a":{"lastVersionId":"1.21.1"}}})", false},
      {"other versions, non-string ids and non-objects are not its work", R"({"profiles":{}})",
       R"({"profiles":{"p":{"lastVersionId":"neoforge-21.1.2260"},"q":{"lastVersionId":7},"r":"neoforge-21.1.226"}})",
       R"({"profiles":{"p":{"lastVersionId":"neoforge-21.1.2260"},"q":{"lastVersionId":7},"r":"neoforge-21.1.226"}})",
       false},
      {"the profiles member gone now: nothing to take back", R"({"profiles":{"a":{}}})",
       R"({"version":3})", R"({"version":3})", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto vorher = profiles_merken(json(f.vorher));
    Dokument doc = json(f.jetzt);
    EXPECT_EQ(installer_zuruecknehmen(doc, vorher, NF), f.geaendert);
    EXPECT_EQ(als_json(doc), als_json(json(f.soll)));
  }
}

TEST(Ruecknahme, ReadBackAsWrittenAndNothingElse) {
  // Numbers keep their text (1.50, beyond 64 bits), a file without "profiles" stays without.
  const Dokument doc = json(
      R"({"profiles":{"n":{"lastVersionId":"neoforge-21.1.226","x":1.50,"y":123456789012345678901234567890}}})");
  const Ruecknahme r{"/home/kind/.minecraft",
                     {{"/home/kind/.minecraft/launcher_profiles.json", profiles_merken(doc)},
                      {"/home/kind/.minecraft/launcher_profiles_microsoft_store.json", {}}},
                     4242};
  const auto text = ruecknahme_als_text(r);
  ASSERT_TRUE(text);
  const auto zurueck = ruecknahme_lesen(*text);
  ASSERT_TRUE(zurueck);
  EXPECT_EQ(zurueck->minecraft_ordner, r.minecraft_ordner);
  EXPECT_EQ(zurueck->gruppe, 4242);
  ASSERT_EQ(zurueck->schnappschuesse.size(), 2u);
  EXPECT_EQ(zurueck->schnappschuesse[0].datei, r.schnappschuesse[0].datei);
  ASSERT_TRUE(zurueck->schnappschuesse[0].profiles);
  EXPECT_EQ(als_json(*zurueck->schnappschuesse[0].profiles),
            als_json(*r.schnappschuesse[0].profiles));
  EXPECT_FALSE(zurueck->schnappschuesse[1].profiles);
  EXPECT_EQ(ruecknahme_lesen(*ruecknahme_als_text({"/m", {}, std::nullopt}))->gruppe, std::nullopt);

  // A path that is no text cannot be written; a cut-short or foreign file is no undo.
  EXPECT_FALSE(ruecknahme_als_text({"/m/\xff", {}, 1}));
  for (const char* falsch :
       {"", R"({"minecraft_ordner":"/m","dateien":[{"datei":"/m/l.json"})", R"({"dateien":[]})",
        R"({"minecraft_ordner":"/m"})", R"({"minecraft_ordner":"/m","dateien":{}})",
        R"({"minecraft_ordner":"/m","dateien":[],"gruppe":0})",
        R"({"minecraft_ordner":"/m","dateien":[],"gruppe":"12"})",
        R"({"minecraft_ordner":"/m","dateien":[{"profiles":{}}]})",
        R"({"minecraft_ordner":"/m","dateien":[{"datei":"/m/l.json","profiles":[]}]})",
        R"({"minecraft_ordner":"/m","dateien":["/m/l.json"]})"}) {
    EXPECT_FALSE(ruecknahme_lesen(falsch)) << falsch;
  }
}

}  // namespace
}  // namespace vilm::profil
