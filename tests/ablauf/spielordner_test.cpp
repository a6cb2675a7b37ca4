#include "ablauf/spielordner.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "grundlage/utf8.hpp"
#include "hilfen.hpp"
#include "launcher/orte.hpp"

namespace vilm {
namespace {

using test::lesen;
using test::namen_in;
using test::schreiben;
using test::TempOrdner;

TEST(AutoModpack, OldJarsGoByCaseFoldedPrefixOthersStay) {
  TempOrdner t;
  const fs::path mods = t / "vilm-tronk/mods";
  fs::create_directories(mods);
  std::vector<std::string> namen = {"AutoModpack-old.JAR",
                                    "automodpack.jar",
                                    "automodpack-notes.txt",
                                    "automodpac.jar",
                                    "AUTOMODPACK",
                                    "create-1.21.1-6.0.jar",
                                    "automodpack-mc1.21.1-neoforge-4.0.6.jar",
                                    "x-automodpack.jar",
                                    "automodpack.jar.teil"};
  // A name that is not text goes as well, where the file system can hold one.
  const std::string kein_text = "automodpack-\xFF.jar";
  const bool mit_kein_text = test::nimmt_namen(mods, kein_text);
  if (mit_kein_text) namen.push_back(kein_text);
  for (const auto& n : namen) schreiben(mods / n, "alt");
  fs::create_directory(mods / "automodpack-leer.jar");
  schreiben(t / "download.jar", "neu");

  ASSERT_TRUE(automodpack_platzieren(t / "download.jar", mods));
  EXPECT_EQ(namen_in(mods), (std::set<std::string>{"automodpack-notes.txt", "automodpac.jar",
                                                   "AUTOMODPACK", "create-1.21.1-6.0.jar",
                                                   "x-automodpack.jar", "automodpack.jar.teil",
                                                   "automodpack-mc1.21.1-neoforge-4.0.6.jar"}));
  EXPECT_EQ(lesen(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar"), "neu");
  EXPECT_EQ(lesen(t / "download.jar"), "neu");
  if (!mit_kein_text) GTEST_SKIP() << "ran without its non-UTF-8 name: " << test::KEIN_UTF8_NAME;
}

TEST(AutoModpack, CreatesModsFolder) {
  TempOrdner t;
  schreiben(t / "download.jar", "neu");
  ASSERT_TRUE(automodpack_platzieren(t / "download.jar", t / "vilm-tronk/mods"));
  EXPECT_EQ(namen_in(t / "vilm-tronk/mods"),
            std::set<std::string>{"automodpack-mc1.21.1-neoforge-4.0.6.jar"});
}

TEST(AutoModpack, Failures) {
  TempOrdner t;
  const fs::path mods = t / "mods";
  fs::create_directories(mods);
  // Download missing: the part file is named.
  auto r = automodpack_platzieren(t / "fehlt.jar", mods);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().technik.starts_with(
      anzeige(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar.teil") + ": "));

  // A full folder under the jar's name survives the clean-up; the rename fails, the part stays.
  schreiben(t / "download.jar", "neu");
  fs::create_directories(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar/inhalt");
  auto r2 = automodpack_platzieren(t / "download.jar", mods);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().titel, "Konnte nichts speichern");
  EXPECT_TRUE(r2.error().technik.starts_with(
      anzeige(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar") + ": "))
      << r2.error().technik;
  EXPECT_EQ(lesen(mods / "automodpack-mc1.21.1-neoforge-4.0.6.jar.teil"), "neu");

  // mods cannot be created below a regular file.
  schreiben(t / "datei", "x");
  auto r3 = automodpack_platzieren(t / "download.jar", t / "datei/mods");
  ASSERT_FALSE(r3);
  EXPECT_TRUE(r3.error().technik.starts_with(anzeige(t / "datei/mods") + ": "));
}

TEST(Options, WrittenOnlyWhenAbsent) {
  TempOrdner t;
  ASSERT_TRUE(options_schreiben(t.pfad()));
  EXPECT_EQ(lesen(t / "options.txt"), "version:3955\nlang:de_de\n");
  schreiben(t / "options.txt", "version:3955\nlang:en_us\nfov:0.5\n");
  ASSERT_TRUE(options_schreiben(t.pfad()));
  EXPECT_EQ(lesen(t / "options.txt"), "version:3955\nlang:en_us\nfov:0.5\n");

  auto r = options_schreiben(t / "fehlt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fehler::nichts_gespeichert(anzeige(t / "fehlt/options.txt") +
                                                  ": No such file or directory"));
}

TEST(LiesMich, ExactBytesWithCrLf) {
  TempOrdner t;
  Konfiguration k;
  k.server = {{"Vilm-Tronk", "vilm-tronk.de"}, {"Vilm-Tronk (zuhause)", "192.168.178.42:25565"}};
  const std::string erwartet =
      "Vilm-Tronk\r\n"
      "==========\r\n"
      "\r\n"
      "Spielordner des Launcher-Profils \"Vilm-Tronk\" (eingerichtet vom Vilm-Tronk-Installer).\r\n"
      "Minecraft 1.21.1, NeoForge 21.1.226.\r\n"
      "\r\n"
      "Absichtlich liegt hier anfangs nur EINE Mod: AutoModpack. Alle übrigen Mods,\r\n"
      "das Questbuch und die Shader holt sie beim ersten Verbinden vom Server\r\n"
      "(rund 150 MB) und hält sie danach selbst aktuell.\r\n"
      "\r\n"
      "Server: Vilm-Tronk = vilm-tronk.de, Vilm-Tronk (zuhause) = 192.168.178.42:25565\r\n"
      "\r\n"
      "Entfernen: Installer starten und \"Entfernen\" wählen.\r\n";
  schreiben(t / "LIES MICH.txt", "ein viel längerer alter Text, der ganz ersetzt werden muss\n");
  ASSERT_TRUE(lies_mich_schreiben(t.pfad(), k));
  EXPECT_EQ(lesen(t / "LIES MICH.txt"), erwartet);
  ASSERT_TRUE(lies_mich_schreiben(t.pfad(), k));
  EXPECT_EQ(lesen(t / "LIES MICH.txt"), erwartet);

  fs::create_directory(t / "sub");
  fs::create_directory(t / "sub/LIES MICH.txt");
  auto r = lies_mich_schreiben(t / "sub", k);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().technik, anzeige(t / "sub/LIES MICH.txt") + ": Is a directory");
}

}  // namespace
}  // namespace vilm
