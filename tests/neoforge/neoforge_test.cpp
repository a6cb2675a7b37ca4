#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "neoforge/neoforge.hpp"

namespace vilm {
namespace {

TEST(ZeileEinordnen, FirstMatchingRowWins) {
  const std::string laden = "Lade Bausteine von Minecraft und NeoForge …";
  const std::string bauen = "Baue Minecraft für Mods um …";
  const std::string packen = "Packe aus …";
  const std::string fertig = "NeoForge ist eingerichtet.";
  struct Fall {
    std::string zeile;
    std::optional<std::string> text;
  };
  const std::vector<Fall> faelle = {
      {"Downloading library from https://maven.neoforged.net/releases/net/a.jar", laden},
      {"Downloading minecraft client jar...", laden},
      {"\tDownload completed: Checksum validated.", std::nullopt},
      {"   Downloading library x", laden},
      // "Downloading" in the middle counts only as "Downloading library".
      {"Now Downloading stuff", std::nullopt},
      {"x Downloading library y", laden},
      {"Processor: net.neoforged.installertools:binarypatcher: Loading patch files", bauen},
      {"    Processor after blanks", bauen},
      {"\u00a0\u3000Processor after Unicode white space\u2028", bauen},
      {"Task: DOWNLOAD_MOJMAPS", bauen},
      {"  Splitting: client.jar", bauen},
      {"  Extracting: /data/client.lzma", packen},
      // Rows are tried in order: a download line that mentions extracting is a download line.
      {"Downloading Extracting", laden},
      {"Processor Extracting Successfully installed", bauen},
      {"Successfully installed client into launcher.", fertig},
      {"You can delete this installer file now if you wish", std::nullopt},
      {"processor lower case", std::nullopt},
      {"task: lower case", std::nullopt},
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"Failed to run processor: java.net.SocketException:Connection reset", std::nullopt},
  };
  for (const auto& f : faelle) {
    auto r = zeile_einordnen(f.zeile);
    EXPECT_EQ(r ? std::optional<std::string>(std::string(*r)) : std::nullopt, f.text) << f.zeile;
  }
}

TEST(InstallerAnteil, StartsAtATenthRisesAndStaysBelowTheCeiling) {
  // A tenth at the first line, about 0.64 after 250 lines, about 0.84 after 500, and just
  // under 0.95 long after.
  const std::pair<std::size_t, double> punkte[] = {
      {0, 0.1},
      {1, 0.1033932091},
      {250, 0.6373024750},
      {500, 0.8349650092},
      {1000, 0.9344317069},
      {2500, 0.9499614101},
  };
  for (const auto& [n, erwartet] : punkte) EXPECT_NEAR(installer_anteil(n), erwartet, 1e-9) << n;
  double vorher = 0;
  for (std::size_t n = 0; n < 20000; ++n) {
    double a = installer_anteil(n);
    ASSERT_GE(a, 0.1);
    ASSERT_LE(a, 0.95);
    ASSERT_GE(a, vorher) << n;
    vorher = a;
  }
}

std::deque<std::string> zeilen(int von, int bis) {
  std::deque<std::string> d;
  for (int i = von; i < bis; ++i) d.push_back("zeile " + std::to_string(i));
  return d;
}

std::string verbunden(int von, int bis) {
  std::string s;
  for (int i = von; i < bis; ++i) s += (s.empty() ? "" : "\n") + ("zeile " + std::to_string(i));
  return s;
}

TEST(AusgabeBauen, TailsAndTheErrorSection) {
  struct Fall {
    const char* name;
    std::deque<std::string> aus;
    std::string fehler;
    std::string erwartet;
  };
  std::string fuenfzig_fehler;
  for (int i = 0; i < 50; ++i) fuenfzig_fehler += "f" + std::to_string(i) + "\n";
  std::string letzte15 = "f35";
  for (int i = 36; i < 50; ++i) letzte15 += "\nf" + std::to_string(i);
  const std::vector<Fall> faelle = {
      {"the last 40 output lines and three error lines", zeilen(0, 60), "a\nb\nc\n",
       verbunden(20, 60) + "\n--- stderr ---\na\nb\nc"},
      {"error output of blanks only has no section", zeilen(0, 3), " \n\t\n  \r\n",
       verbunden(0, 3)},
      {"Unicode white space is blank as well", zeilen(0, 1), "\u00a0\n\u3000\r\n", verbunden(0, 1)},
      {"no error output", zeilen(0, 2), "", verbunden(0, 2)},
      {"CR LF in the error output, last line without LF", zeilen(0, 1), "x\r\ny",
       "zeile 0\n--- stderr ---\nx\ny"},
      {"only the last 15 error lines", {}, fuenfzig_fehler, "--- stderr ---\n" + letzte15},
      {"blank lines inside the error tail stay", zeilen(0, 1), "a\n\n b\n",
       "zeile 0\n--- stderr ---\na\n\n b"},
      {"no output at all", {}, "", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(ausgabe_bauen(f.aus, f.fehler), f.erwartet) << f.name;
}

TEST(PruefsummeLesen, FirstPieceLowerCasedWhenLongAndHex) {
  const std::string sha256(64, 'a');
  const std::string gross(64, 'F');
  struct Fall {
    std::string text;
    std::optional<std::string> erwartet;
  };
  const std::vector<Fall> faelle = {
      {sha256, sha256},
      {sha256 + "  neoforge-21.1.226-installer.jar\n", sha256},
      {"\n\t " + gross + "\n", std::string(64, 'f')},
      // U+2003 EM SPACE and U+00A0 separate pieces too.
      {"\u2003" + sha256 + "\u00a0datei", sha256},
      {std::string(40, '1'), std::string(40, '1')},
      {std::string(39, '1'), std::nullopt},
      {"neoforge-21.1.226-installer.jar " + sha256, std::nullopt},
      {"", std::nullopt},
      {" \n\t", std::nullopt},
      {std::string(63, 'a') + "g", std::nullopt},
      {std::string(64, 'a') + "\xC3\xA4", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(pruefsumme_lesen(f.text), f.erwartet) << f.text;
}

// The rest after the last LF is the caller's: the reader keeps it, the log writes it at the end.
TEST(GanzeZeilen, EndAtLfAndLeaveTheRest) {
  struct Fall {
    std::string_view text;
    std::vector<std::string> zeilen;
    std::size_t rest;
  };
  const Fall faelle[] = {
      {"a\nb\r\n\r\nc", {"a", "b", ""}, 7},
      {"a\rb\r", {}, 0},
      {"\n\n", {"", ""}, 2},
      {"", {}, 0},
  };
  for (const auto& f : faelle) {
    std::vector<std::string> zeilen;
    const auto rest = ganze_zeilen(f.text, [&](std::string_view z) {
      zeilen.emplace_back(z);
      return true;
    });
    EXPECT_EQ(zeilen, f.zeilen) << f.text;
    EXPECT_EQ(rest, f.rest) << f.text;
  }
  // Stopped after the first line: the rest begins right after it.
  std::vector<std::string> zeilen;
  EXPECT_EQ(ganze_zeilen("eins\nzwei\ndrei",
                         [&](std::string_view z) {
                           zeilen.emplace_back(z);
                           return false;
                         }),
            5u);
  EXPECT_EQ(zeilen, std::vector<std::string>{"eins"});
}

std::vector<std::string> alle_zeilen(const std::vector<std::string>& stuecke, bool& gestoppt) {
  std::vector<std::string> raus;
  ZeilenLeser l;
  auto f = [&](std::string z) { raus.push_back(std::move(z)); };
  for (const auto& s : stuecke) {
    if (!l.fuettern(s, f)) break;
  }
  l.abschliessen(f);
  gestoppt = l.gestoppt();
  return raus;
}

TEST(ZeilenLeser, SplitsAcrossPiecesAndStopsAtBrokenUtf8) {
  bool gestoppt = false;
  EXPECT_EQ(alle_zeilen({"ab", "c\r", "\nde\n", "\n", "f"}, gestoppt),
            (std::vector<std::string>{"abc", "de", "", "f"}));
  EXPECT_FALSE(gestoppt);
  // A CR not followed by LF stays.
  EXPECT_EQ(alle_zeilen({"a\rb\r"}, gestoppt), (std::vector<std::string>{"a\rb\r"}));
  // A multi-byte character split between two reads is still one valid line.
  EXPECT_EQ(alle_zeilen({"f\xC3", "\xBC r\n"}, gestoppt),
            (std::vector<std::string>{"f\xC3\xBC r"}));
  EXPECT_EQ(alle_zeilen({"gut\nschlecht \xC3\x28\nnie\n"}, gestoppt),
            (std::vector<std::string>{"gut"}));
  EXPECT_TRUE(gestoppt);
  // A broken last line without LF is dropped as well.
  EXPECT_EQ(alle_zeilen({"gut\n\xFF"}, gestoppt), (std::vector<std::string>{"gut"}));
  EXPECT_TRUE(gestoppt);
}

}  // namespace
}  // namespace vilm
