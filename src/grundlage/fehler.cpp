#include "grundlage/fehler.hpp"

namespace vilm {

std::string mit_ursache(std::string_view wo, std::string_view meldung) {
  std::string s;
  s.reserve(wo.size() + 2 + meldung.size());
  s.append(wo).append(": ").append(meldung);
  return s;
}

namespace fehler {

Fehler laeuft_schon() {
  return {"Einen Moment", "Die Einrichtung läuft schon.", "doppelt gestartet"};
}

Fehler launcher_nicht_gefunden(std::string technik) {
  return {"Minecraft-Launcher nicht gefunden",
          "Bitte einmal den Minecraft Launcher starten und dich anmelden. Danach den Launcher "
          "schließen und hier auf „Nochmal versuchen“ klicken.",
          std::move(technik)};
}

Fehler launcher_offen() {
  // How to close the launcher for good depends on the system the family sits at.
#if defined(__APPLE__)
  constexpr const char* text =
      "Bitte schließe den Launcher ganz (Mac: ⌘ Q, Windows: auch das Symbol unten rechts neben "
      "der Uhr). Sonst überschreibt er gleich wieder, was wir eintragen.";
#else
  constexpr const char* text =
      "Bitte schließe den Launcher ganz: alle seine Fenster, auch das Symbol in der Leiste oben "
      "oder unten, falls er dort eines hat. Sonst überschreibt er gleich wieder, was wir "
      "eintragen.";
#endif
  return {"Der Minecraft Launcher ist noch offen", text, "Launcher-Prozess läuft"};
}

Fehler profil_datei_durcheinander(std::string technik) {
  return {"Die Profil-Datei des Launchers ist durcheinander",
          "Wir haben sie nicht angefasst. Starte den Minecraft Launcher einmal und schließe ihn "
          "wieder – er repariert die Datei dabei. Dann nochmal versuchen.",
          std::move(technik)};
}

Fehler java_nicht_vorbereitet(std::string technik) {
  return {"Java ließ sich nicht vorbereiten",
          "Java brauchen wir nur kurz zum Einrichten. Bitte nochmal versuchen.",
          std::move(technik)};
}

Fehler keine_verbindung(std::string_view was, std::string technik) {
  std::string text(was);
  text +=
      " ließ sich nicht herunterladen. Ist der Computer online? Dann bitte in ein paar Minuten "
      "nochmal versuchen.";
  return {"Keine Verbindung zum Internet", std::move(text), std::move(technik)};
}

Fehler download_beschaedigt(std::string_view was, std::string technik) {
  std::string text(was);
  text +=
      " kam nicht so an, wie er sein soll. Wir haben ihn deshalb nicht benutzt. Bitte nochmal "
      "versuchen – meistens klappt es beim zweiten Mal.";
  return {"Ein Download war beschädigt", std::move(text), std::move(technik)};
}

Fehler neoforge_nicht_eingerichtet(std::string technik) {
  return {"NeoForge ließ sich nicht einrichten",
          "Das ist der Teil, der Minecraft für Mods vorbereitet. Bitte prüfe die "
          "Internetverbindung und versuche es nochmal. Hilft das nicht, bitte „Was genau ist "
          "passiert?“ an den Server-Betreiber schicken.",
          std::move(technik)};
}

Fehler schiefgegangen(std::string technik) {
  return {"Da ist etwas schiefgegangen",
          "Bitte nochmal versuchen. Hilft das nicht, bitte „Was genau ist passiert?“ an den "
          "Server-Betreiber schicken.",
          std::move(technik)};
}

Fehler nichts_gespeichert(std::string technik) {
  return {"Konnte nichts speichern",
          "Der Computer hat das Speichern verweigert. Ist die Festplatte voll? Ein Erwachsener "
          "kann unter „Was genau ist passiert?“ nachsehen.",
          std::move(technik)};
}

Fehler launcher_ging_nicht_auf(std::string technik) {
  return {"Der Launcher ging nicht auf",
          "Bitte öffne den Minecraft Launcher selbst – das Profil „Vilm-Tronk“ ist schon drin.",
          std::move(technik)};
}

Fehler fremder_ordner(std::string technik) {
  return {"Bitte ohne sudo starten",
          "Der Installer wurde mit Administrator-Rechten gestartet, soll aber die Ordner eines "
          "anderen Benutzers einrichten. Bitte einen Erwachsenen, ihn ohne „sudo“ zu starten – als "
          "der Benutzer, der Minecraft spielt. Wir haben nichts verändert.",
          std::move(technik)};
}

Fehler ordnername_unbrauchbar(std::string technik) {
  return {
      "Der Minecraft-Ordner hat einen seltsamen Namen",
      "In seinem Namen oder im Namen eines Ordners darüber stecken Zeichen, mit denen der "
      "Launcher nicht zurechtkommt. Wir haben nichts verändert. Ein Erwachsener kann unter „Was "
      "genau ist passiert?“ nachsehen.",
      std::move(technik)};
}

}  // namespace fehler
}  // namespace vilm
