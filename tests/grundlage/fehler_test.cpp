#include "grundlage/fehler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vilm {
namespace {

TEST(Fehler, CatalogueTexts) {
  struct Fall {
    Fehler f;
    const char* titel;
    const char* text;
    const char* technik;
  };
  const Fall faelle[] = {
      {fehler::laeuft_schon(), "Einen Moment", "Die Einrichtung läuft schon.", "doppelt gestartet"},
      {fehler::launcher_nicht_gefunden("kein Benutzerordner"), "Minecraft-Launcher nicht gefunden",
       "Bitte einmal den Minecraft Launcher starten und dich anmelden. Danach den Launcher "
       "schließen "
       "und hier auf „Nochmal versuchen“ klicken.",
       "kein Benutzerordner"},
#if defined(__APPLE__)
      {fehler::launcher_offen(), "Der Minecraft Launcher ist noch offen",
       "Bitte schließe den Launcher ganz (Mac: ⌘ Q, Windows: auch das Symbol unten rechts neben "
       "der "
       "Uhr). Sonst überschreibt er gleich wieder, was wir eintragen.",
       "Launcher-Prozess läuft"},
#else
      // Linux families get advice for Linux, not for a Mac or Windows.
      {fehler::launcher_offen(), "Der Minecraft Launcher ist noch offen",
       "Bitte schließe den Launcher ganz: alle seine Fenster, auch das Symbol in der Leiste oben "
       "oder unten, falls er dort eines hat. Sonst überschreibt er gleich wieder, was wir "
       "eintragen.",
       "Launcher-Prozess läuft"},
#endif
      {fehler::profil_datei_durcheinander("p: x"),
       "Die Profil-Datei des Launchers ist durcheinander",
       "Wir haben sie nicht angefasst. Starte den Minecraft Launcher einmal und schließe ihn "
       "wieder – "
       "er repariert die Datei dabei. Dann nochmal versuchen.",
       "p: x"},
      {fehler::java_nicht_vorbereitet("kein bin/java im JRE"), "Java ließ sich nicht vorbereiten",
       "Java brauchen wir nur kurz zum Einrichten. Bitte nochmal versuchen.",
       "kein bin/java im JRE"},
      {fehler::keine_verbindung("Java", "u: e"), "Keine Verbindung zum Internet",
       "Java ließ sich nicht herunterladen. Ist der Computer online? Dann bitte in ein paar "
       "Minuten "
       "nochmal versuchen.",
       "u: e"},
      {fehler::download_beschaedigt("AutoModpack", "t"), "Ein Download war beschädigt",
       "AutoModpack kam nicht so an, wie er sein soll. Wir haben ihn deshalb nicht benutzt. Bitte "
       "nochmal versuchen – meistens klappt es beim zweiten Mal.",
       "t"},
      {fehler::neoforge_nicht_eingerichtet("r"), "NeoForge ließ sich nicht einrichten",
       "Das ist der Teil, der Minecraft für Mods vorbereitet. Bitte prüfe die Internetverbindung "
       "und "
       "versuche es nochmal. Hilft das nicht, bitte „Was genau ist passiert?“ an den "
       "Server-Betreiber schicken.",
       "r"},
      {fehler::schiefgegangen("s"), "Da ist etwas schiefgegangen",
       "Bitte nochmal versuchen. Hilft das nicht, bitte „Was genau ist passiert?“ an den "
       "Server-Betreiber schicken.",
       "s"},
      {fehler::nichts_gespeichert("Temp-Ordner: x"), "Konnte nichts speichern",
       "Der Computer hat das Speichern verweigert. Ist die Festplatte voll? Ein Erwachsener kann "
       "unter „Was genau ist passiert?“ nachsehen.",
       "Temp-Ordner: x"},
      {fehler::launcher_ging_nicht_auf("Minecraft.app nicht gefunden"),
       "Der Launcher ging nicht auf",
       "Bitte öffne den Minecraft Launcher selbst – das Profil „Vilm-Tronk“ ist schon drin.",
       "Minecraft.app nicht gefunden"},
      {fehler::ordnername_unbrauchbar("p: u"), "Der Minecraft-Ordner hat einen seltsamen Namen",
       "In seinem Namen oder im Namen eines Ordners darüber stecken Zeichen, mit denen der "
       "Launcher nicht zurechtkommt. Wir haben nichts verändert. Ein Erwachsener kann unter „Was "
       "genau ist passiert?“ nachsehen.",
       "p: u"},
      {fehler::fremder_ordner("p: u"), "Bitte ohne sudo starten",
       "Der Installer wurde mit Administrator-Rechten gestartet, soll aber die Ordner eines "
       "anderen Benutzers einrichten. Bitte einen Erwachsenen, ihn ohne „sudo“ zu starten – als "
       "der Benutzer, der Minecraft spielt. Wir haben nichts verändert.",
       "p: u"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.titel);
    EXPECT_EQ(fall.f.titel, fall.titel);
    EXPECT_EQ(fall.f.text, fall.text);
    EXPECT_EQ(fall.f.technik, fall.technik);
  }
}

TEST(Fehler, ResultatCarriesValueOrError) {
  auto teile = [](int a, int b) -> Resultat<int> {
    if (b == 0) return fehlschlag(fehler::schiefgegangen("durch null"));
    return a / b;
  };
  auto gut = teile(6, 3);
  ASSERT_TRUE(gut);
  EXPECT_EQ(*gut, 2);
  auto schlecht = teile(1, 0);
  ASSERT_FALSE(schlecht);
  EXPECT_EQ(schlecht.error().technik, "durch null");
  Resultat<void> leer = ok();
  EXPECT_TRUE(leer);
}

// The propagation helpers: a failure goes up unchanged or converted, a value (even one that can
// only be moved) comes out, and nothing after a failure runs.
Resultat<std::unique_ptr<int>, std::string> zahl(bool gelingt) {
  if (!gelingt) return fehlschlag(std::string("kaputt"));
  return std::make_unique<int>(7);
}

Resultat<int, std::string> verdoppelt(bool gelingt, int& danach) {
  VILM_HOLEN(auto z, zahl(gelingt));
  ++danach;
  return *z * 2;
}

Resultat<int> als_fehler(bool gelingt, int& danach) {
  VILM_PRUEFEN(verdoppelt(gelingt, danach).map_error([](const std::string& s) {
    return fehler::schiefgegangen(s);
  }));
  ++danach;
  return 1;
}

TEST(Fehler, PropagationHandsUpOrGoesOn) {
  int danach = 0;
  EXPECT_EQ(verdoppelt(true, danach), 14);
  EXPECT_EQ(danach, 1);
  EXPECT_EQ(verdoppelt(false, danach), fehlschlag(std::string("kaputt")));
  EXPECT_EQ(danach, 1);

  auto f = als_fehler(false, danach);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), fehler::schiefgegangen("kaputt"));
  EXPECT_EQ(danach, 1);
  EXPECT_EQ(als_fehler(true, danach), 1);
  EXPECT_EQ(danach, 3);
}

}  // namespace
}  // namespace vilm
