// The log file: names, which old logs go, what a file holds and that it never stops a run.
#include "ablauf/protokoll_datei.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "hilfen.hpp"

namespace vilm {
namespace {

namespace fs = std::filesystem;
using test::Testordner;
using namespace std::chrono_literals;

// A line feed at the end of the file adds no empty line, while an empty line in between counts.
// The line counts in the tests below rest on that.
std::vector<std::string> zeilen_von(const fs::path& p) {
  std::vector<std::string> z;
  std::istringstream s(test::lesen(p));
  for (std::string zeile; std::getline(s, zeile);) z.push_back(zeile);
  return z;
}

// "art" and "text" of one line, past the time stamp and the padded column.
std::pair<std::string, std::string> teile(const std::string& zeile) {
  // Twelve characters of time and a space, then the kind from 13 in a column of 14, a space at 27
  // and the text from 28. An entry without text is therefore exactly 28 long. EXPECT_GE does not
  // leave the function, so the return below keeps substr() from throwing on a short line.
  EXPECT_GE(zeile.size(), 28u) << zeile;
  if (zeile.size() < 28) return {};
  std::string art = zeile.substr(13, 14);
  // Cuts the padding: "stdout" and eight spaces become "stdout". For a column of nothing but
  // spaces npos + 1 is 0, and all of it goes.
  art.erase(art.find_last_not_of(' ') + 1);
  return {art, zeile.substr(28)};
}

TEST(ProtokollName, SecondAndModeAndNumber) {
  // The last two values, 890 and 3600, do not show up in the name, so runs within one second share
  // a name and need the number.
  const plattform::Ortszeit t{2025, 3, 4, 5, 6, 7, 890, 3600};
  EXPECT_EQ(protokoll_name(t, "installieren"), "2025-03-04_05-06-07_installieren.log");
  // Number 1 is the plain name without a suffix; a suffix is written for 12 below. That is why
  // "-1" counts as a foreign name in the next test.
  EXPECT_EQ(protokoll_name(t, "entfernen", 1), "2025-03-04_05-06-07_entfernen.log");
  EXPECT_EQ(protokoll_name(t, "probelauf", 12), "2025-03-04_05-06-07_probelauf-12.log");
  EXPECT_EQ(modus_name(Modus::Installieren), "installieren");
  EXPECT_EQ(modus_name(Modus::Reparieren), "reparieren");
  EXPECT_EQ(modus_name(Modus::Probelauf), "probelauf");
}

TEST(AlteProtokolle, KeepsTheNewestAndNeverTouchesOtherFiles) {
  // Two digits for the day keep the names in the fixed form; "%d" would turn day 5 into a name
  // that is not recognised as a log.
  auto log = [](int tag, std::string rest = "_installieren.log") {
    char b[32];
    std::snprintf(b, sizeof b, "2025-01-%02d_10-00-00", tag);
    return b + rest;
  };
  std::vector<std::string> elf;
  for (int t = 11; t >= 1; --t) elf.push_back(log(t));  // listing order says nothing
  // Each one misses the form in a single point: something after ".log", a capital letter, the
  // number 1, a leading zero, no mode, a space for the underscore, a character in front, a month
  // of one digit. Being so close, they show that the whole name is matched.
  const std::vector<std::string> fremde = {
      "notizen.txt",
      "2025-01-01_10-00-00_installieren.log.alt",
      "2025-01-01_10-00-00_Installieren.log",
      "2025-01-01_10-00-00_installieren-1.log",
      "2025-01-01_10-00-00_installieren-02.log",
      "2025-01-01_10-00-00_.log",
      "2025-01-01 10-00-00_installieren.log",
      "x2025-01-01_10-00-00_installieren.log",
      "2025-1-01_10-00-00_installieren.log",
  };
  struct Fall {
    const char* name;
    std::vector<std::string> namen;
    std::size_t behalten;
    std::vector<std::string> weg;
  };
  std::vector<std::string> elf_und_fremde = elf;
  // Put between the logs and not at the end, so a foreign name in the middle must neither be
  // counted nor stop the search.
  elf_und_fremde.insert(elf_und_fremde.begin() + 3, fremde.begin(), fremde.end());
  // In the case of the same second the order is day 4 first, whatever its number, then on day 5
  // the plain name as 1, then 2, 3 and 10. Keeping two leaves entfernen-3 and probelauf-10, so the
  // mode plays no part. Compared as text, "-10" would come before "-2" and the wrong file would
  // go.
  const Fall faelle[] = {
      {"ten stay", {elf.begin() + 1, elf.end()}, 10, {}},
      {"the eleventh removes the oldest", elf, 10, {log(1)}},
      {"foreign names are never chosen", elf_und_fremde, 10, {log(1)}},
      {"only foreign names", fremde, 0, {}},
      {"the same second: the number decides, as a number",
       {log(5, "_probelauf-10.log"), log(5, "_probelauf.log"), log(5, "_entfernen-3.log"),
        log(5, "_probelauf-2.log"), log(4, "_probelauf-99.log")},
       2,
       {log(4, "_probelauf-99.log"), log(5, "_probelauf.log"), log(5, "_probelauf-2.log")}},
      {"a later year beats every day of an earlier one",
       {"2024-12-31_23-59-59_installieren.log", "2025-01-01_00-00-00_reparieren.log"},
       1,
       {"2024-12-31_23-59-59_installieren.log"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto weg = alte_protokolle(f.namen, f.behalten, "");
    // Both sides are sorted, so the test fixes which logs go and not the order in which they are
    // listed.
    std::sort(weg.begin(), weg.end());
    auto soll = f.weg;
    std::sort(soll.begin(), soll.end());
    EXPECT_EQ(weg, soll);
  }
}

// The current run's log is newest for certain; logs dated more than a day after it were written
// under a clock that ran ahead and go first.
TEST(AlteProtokolle, TheOwnLogStaysAndLogsFromTheFutureGoFirst) {
  // The own log sets the limit: one day later is 2025-06-02 12:00:00. A log from 11:59:59 that day
  // still ranks by its time, one from 12:00:01 counts as from the future.
  const std::string eigenes = "2025-06-01_12-00-00_installieren.log";
  auto log = [](const char* zeit) { return std::string(zeit) + "_probelauf.log"; };
  std::vector<std::string> zukunft;
  for (int t = 10; t <= 19; ++t)
    zukunft.push_back("2031-01-" + std::to_string(t) + "_08-00-00_probelauf.log");
  std::vector<std::string> zukunft_und_eigenes = zukunft;
  zukunft_und_eigenes.push_back(eigenes);
  struct Fall {
    const char* name;
    std::string eigenes;
    std::vector<std::string> namen;
    std::size_t behalten;
    std::vector<std::string> weg;
  };
  // Worked through for "from the future before the past": four logs, keep three, so one goes. By
  // date that would be 2025-05-01, but 2026-01-01 lies beyond the limit and goes first. In the
  // leap year case the own log is not in the list and still counts, which makes four again; a day
  // after 2024-02-29 23:00:00 is 2024-03-01 23:00:00, so only the log one second later is from the
  // future.
  const Fall faelle[] = {
      {"ten from the future: the oldest of them goes, never the own",
       eigenes,
       zukunft_und_eigenes,
       10,
       {zukunft.front()}},
      {"the own log counts even when the listing missed it",
       eigenes,
       zukunft,
       10,
       {zukunft.front()}},
      {"from the future before the past",
       eigenes,
       {eigenes, log("2025-05-01_00-00-00"), log("2025-05-02_00-00-00"),
        log("2026-01-01_00-00-00")},
       3,
       {log("2026-01-01_00-00-00")}},
      {"within a day ahead (time zone, summer time) ranks by its time",
       eigenes,
       {eigenes, log("2025-06-02_11-59-59"), log("2025-05-01_00-00-00")},
       2,
       {log("2025-05-01_00-00-00")}},
      {"a day and a second ahead is from the future",
       eigenes,
       {eigenes, log("2025-06-02_12-00-01"), log("2025-05-01_00-00-00")},
       2,
       {log("2025-06-02_12-00-01")}},
      {"across the end of February in a leap year",
       "2024-02-29_23-00-00_installieren.log",
       {log("2024-03-01_23-00-01"), log("2024-03-01_22-59-59"), log("2024-02-01_00-00-00")},
       3,
       {log("2024-03-01_23-00-01")}},
      {"even keeping none, the own log stays",
       eigenes,
       {eigenes, log("2025-05-01_00-00-00")},
       0,
       {log("2025-05-01_00-00-00")}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    // The own name comes from the case, as the leap year case has another one than the rest.
    auto weg = alte_protokolle(f.namen, f.behalten, f.eigenes);
    std::sort(weg.begin(), weg.end());
    auto soll = f.weg;
    std::sort(soll.begin(), soll.end());
    EXPECT_EQ(weg, soll);
  }
}

TEST(ProtokollDatei, HeadEntriesAndEndInOrderEachWrittenAtOnce) {
  Testordner tmp;
  // Neither of the two levels exists yet; opening the log has to create both.
  const fs::path ordner = tmp / "logs" / "tief";
  // Declared outside the block because the file is read again after p is destroyed, which is when
  // the last line is written.
  fs::path datei;
  {
    ProtokollDatei p(ordner, {"reparieren", "fenster", fs::path("/mc/ordner"), true});
    ASSERT_TRUE(p.datei().has_value());
    datei = *p.datei();
    EXPECT_EQ(datei.parent_path(), ordner);
    EXPECT_TRUE(datei.filename().native().ends_with("_reparieren.log")) << datei;
    // The leading spaces belong to the text and must not be taken for padding of the column.
    p.eintragen("stdout", "  eingerückt bleibt eingerückt");
    // Already on disk while the run goes on: nothing waits for the end.
    auto bisher = zeilen_von(datei);
    // Seven lines of head and this one entry.
    ASSERT_EQ(bisher.size(), 8u);
    EXPECT_EQ(teile(bisher.back()),
              (std::pair<std::string, std::string>("stdout", "  eingerückt bleibt eingerückt")));
    // Becomes four entries of the same kind: "erste", "zweite", an empty one and "dritte". The
    // carriage return before a line feed is dropped, and the final line feed opens no fifth entry.
    p.eintragen("fehler.technik", "erste\r\nzweite\n\ndritte\n");
    // 0xC3 opens a sequence of two bytes, but 0x28 cannot continue it. Only the 0xC3 is replaced
    // by U+FFFD; the "(" stays as a character of its own. The length is 7 + 2 + 5 = 14 bytes.
    p.eintragen("stderr", std::string("kaputt \xC3\x28 ende", 14));
    // An empty text still gets its line, so the fact that the entry was made is not lost.
    p.eintragen("leer", "");
  }
  auto z = zeilen_von(datei);
  std::vector<std::pair<std::string, std::string>> gelesen;
  for (const auto& zeile : z) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(zeile[0])) && zeile[2] == ':' &&
                zeile[5] == ':' && zeile[8] == '.' && zeile[12] == ' ')
        << zeile;
    gelesen.push_back(teile(zeile));
  }
  // Seven lines of head, one stdout, four from the text of several lines, one stderr, one empty
  // and the end.
  ASSERT_EQ(gelesen.size(), 15u);
  const std::vector<std::string> arten = {
      "beginn",         "programm",       "system", "aufruf",         "modus",
      "minecraft",      "launcher",       "stdout", "fehler.technik", "fehler.technik",
      "fehler.technik", "fehler.technik", "stderr", "leer",           "ende"};
  for (std::size_t i = 0; i < arten.size(); ++i) EXPECT_EQ(gelesen[i].first, arten[i]) << i;
  EXPECT_EQ(gelesen[1].second, "Vilm-Tronk-Installer 1.0.0");
  EXPECT_EQ(gelesen[3].second, "fenster");
  EXPECT_EQ(gelesen[4].second, "reparieren");
  EXPECT_EQ(gelesen[5].second, "/mc/ordner");
  EXPECT_EQ(gelesen[6].second, "wird geprüft");
  EXPECT_EQ(gelesen[8].second, "erste");
  EXPECT_EQ(gelesen[9].second, "zweite");
  EXPECT_EQ(gelesen[10].second, "");
  EXPECT_EQ(gelesen[11].second, "dritte");
  EXPECT_EQ(gelesen[12].second, "kaputt \xEF\xBF\xBD( ende");
  EXPECT_EQ(gelesen[13].second, "");
  // How long the run took differs each time, so only the wording around it is checked.
  EXPECT_NE(gelesen[14].second.find(" (nach "), std::string::npos);
  EXPECT_EQ(test::lesen(datei).find('\r'), std::string::npos);
}

// An answer or an output line with a control sequence (window title, clear screen) must not act
// when the log is read in a terminal: the log holds it as visible text, and no raw control byte
// but the line feeds.
TEST(ProtokollDatei, ControlSequencesOfForeignTextAreWrittenVisibly) {
  Testordner tmp;
  fs::path datei;
  {
    // The folder's path comes from outside as well and lands in the head, so the head needs the
    // same treatment as the entries.
    ProtokollDatei p(tmp.pfad(), {"probelauf", "probe", fs::path("/mc/\x1b[2Jordner"), false});
    datei = *p.datei();
    // The tab stays as it is, and the carriage return at the very end is dropped, not shown.
    p.eintragen("stdout", "vorher\x1b]0;gekapert\x07\x1b[2Jnachher\tTab\r");
    // Here the carriage return stands in the middle of a line, where it would let a terminal
    // overwrite what came before, so it is written as \x0d. The line feed splits the text into two
    // entries.
    p.eintragen("fehler.technik", "https://x/\u009b2J\rzurück\nzweite\x08");
  }
  const std::string alles = test::lesen(datei);
  for (char c : alles) {
    const auto b = static_cast<unsigned char>(c);
    // Looks at single bytes, so it cannot notice U+009B: in UTF-8 that is 0xC2 0x9B, both above
    // 0x20. The comparison of z[8] below covers it.
    EXPECT_TRUE(b >= 0x20 || c == '\n' || c == '\t') << "raw byte " << int(b);
  }
  auto z = zeilen_von(datei);
  ASSERT_EQ(z.size(), 11u);
  EXPECT_EQ(teile(z[5]).second, "/mc/\\x1b[2Jordner");
  EXPECT_EQ(teile(z[7]).second, "vorher\\x1b]0;gekapert\\x07\\x1b[2Jnachher\tTab");
  EXPECT_EQ(teile(z[8]).second, "https://x/\\u009b2J\\x0dzurück");
  EXPECT_EQ(teile(z[9]).second, "zweite\\x08");
}

TEST(ProtokollDatei, ManyThreadsWriteWholeLines) {
  Testordner tmp;
  fs::path datei;
  {
    ProtokollDatei p(tmp.pfad(), {"installieren", "probe", std::nullopt, false});
    datei = *p.datei();
    std::vector<std::thread> faeden;
    for (int f = 0; f < 4; ++f) {
      // f is captured by value: the loop goes on while the thread runs, and a reference would see
      // a changed or dead variable.
      faeden.emplace_back([&p, f] {
        for (int i = 0; i < 500; ++i)
          p.eintragen("stdout", "faden " + std::to_string(f) + " zeile " + std::to_string(i));
      });
    }
    // All threads must be done before the block ends and destroys p, which they write to.
    for (auto& t : faeden) t.join();
  }
  int gezaehlt = 0;
  for (const auto& z : zeilen_von(datei)) {
    auto [art, text] = teile(z);
    // Skips the head and the end line, which are not from the threads.
    if (art != "stdout") continue;
    ++gezaehlt;
    EXPECT_TRUE(text.starts_with("faden ") && text.find(" zeile ") != std::string::npos) << z;
  }
  // 4 threads with 500 lines each. A lost line lowers the count, and two lines run into one
  // another would spoil the columns or the text checked above.
  EXPECT_EQ(gezaehlt, 2000);
}

TEST(ProtokollDatei, ElevenLogsKeepTheNewestTenAndForeignFiles) {
  Testordner tmp;
  test::schreiben(tmp / "notizen.txt", "bleibt");
  // By its name it would be the oldest log and the first to go, so it shows that the kind of the
  // entry is looked at and not just the name.
  fs::create_directory(tmp / "2020-01-01_00-00-00_installieren.log");  // a folder, not a log
  std::vector<fs::path> dateien;
  for (int i = 0; i < 11; ++i) {
    ProtokollDatei p(tmp.pfad(), {"probelauf", "probe", std::nullopt, false});
    ASSERT_TRUE(p.datei().has_value()) << i;
    // Runs in the same second still get a file each.
    EXPECT_EQ(std::count(dateien.begin(), dateien.end(), *p.datei()), 0);
    dateien.push_back(*p.datei());
  }
  auto namen = test::namen_in(tmp.pfad());
  // Ten logs, the note and the folder.
  EXPECT_EQ(namen.size(), 12u);
  // Most of these runs fall into the same second, so the first one is found as the oldest through
  // its number.
  EXPECT_FALSE(fs::exists(dateien.front()));
  for (std::size_t i = 1; i < dateien.size(); ++i) EXPECT_TRUE(fs::exists(dateien[i])) << i;
  EXPECT_EQ(test::lesen(tmp / "notizen.txt"), "bleibt");
  EXPECT_TRUE(fs::is_directory(tmp / "2020-01-01_00-00-00_installieren.log"));
}

// After a clock that ran ahead the folder holds ten logs dated years ahead: the new run's log is
// still written and kept, and each new run removes one of the misdated ones.
TEST(ProtokollDatei, TenLogsFromTheFutureNeverRemoveTheNewOne) {
  Testordner tmp;
  std::vector<fs::path> zukunft;
  for (int t = 10; t <= 19; ++t) {
    zukunft.push_back(tmp / ("2099-01-" + std::to_string(t) + "_08-00-00_installieren.log"));
    test::schreiben(zukunft.back(), "vorgestellt\n");
  }
  for (int lauf = 0; lauf < 3; ++lauf) {
    fs::path datei;
    {
      ProtokollDatei p(tmp.pfad(), {"probelauf", "probe", std::nullopt, false});
      ASSERT_TRUE(p.datei().has_value());
      datei = *p.datei();
      p.eintragen("stdout", "noch da");
    }
    ASSERT_TRUE(fs::exists(datei)) << lauf;
    EXPECT_NE(test::lesen(datei).find("noch da"), std::string::npos);
    // Ten older logs and the new one make eleven, so each run removes exactly one.
    EXPECT_EQ(test::namen_in(tmp.pfad()).size(), 10u);
    // After run 0 only the first is gone, after run 2 the first three. The other seven and the
    // three new logs make ten.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(fs::exists(zukunft[i]), i > lauf) << lauf << " " << i;
  }
}

TEST(ProtokollDatei, NoPlaceToWriteDropsEverythingQuietly) {
  Testordner tmp;
  test::schreiben(tmp / "datei", "x");
  // Once no folder at all, once one that cannot be created because a regular file stands in its
  // path.
  for (const std::optional<fs::path>& ordner :
       {std::optional<fs::path>(), std::optional<fs::path>(tmp / "datei" / "unter")}) {
    ProtokollDatei p(ordner, {"entfernen", "fenster", std::nullopt, true});
    EXPECT_FALSE(p.datei().has_value());
    p.eintragen("stdout", "geht ins Leere");
    ergebnis_eintragen(p, Resultat<void>(fehlschlag(fehler::launcher_offen())));
  }
  // Nothing was created elsewhere either: the file that blocked the path is still the only entry.
  EXPECT_EQ(test::namen_in(tmp.pfad()), std::set<std::string>{"datei"});
}

TEST(ErgebnisEintragen, OkWithTheResultOrEveryMemberOfTheFehler) {
  struct Sammler : Protokoll {
    std::vector<std::pair<std::string, std::string>> z;
    void eintragen(std::string_view a, std::string_view t) override { z.emplace_back(a, t); }
  };
  Sammler ok;
  Ergebnis e;
  e.spielordner = "/mc/vilm-tronk";
  ergebnis_eintragen(ok, Resultat<Ergebnis>(e));
  ASSERT_EQ(ok.z.size(), 2u);
  EXPECT_EQ(ok.z[0], (std::pair<std::string, std::string>("ergebnis", "ok")));
  // Only the start of the JSON is compared, so further members of the result can change without
  // touching this test.
  EXPECT_TRUE(ok.z[1].second.starts_with(R"({"spielordner":"/mc/vilm-tronk",)")) << ok.z[1].second;

  Sammler schlecht;
  // The line feed in technik is passed on as it is. Splitting it into lines is left to the log
  // that receives it, as ProtokollDatei does.
  ergebnis_eintragen(schlecht, Resultat<Ergebnis>(fehlschlag(Fehler{"T", "X", "a\nb"})));
  EXPECT_EQ(schlecht.z,
            (std::vector<std::pair<std::string, std::string>>{{"ergebnis", "Fehler"},
                                                              {"fehler.titel", "T"},
                                                              {"fehler.text", "X"},
                                                              {"fehler.technik", "a\nb"}}));
}

// ende_einleiten() marks the program as ending for good, so these run in a child process.
using ProtokollEnde = ::testing::Test;

TEST(ProtokollEnde, ProgramEndingMidRunWritesTheReasonAndTheEndOnce) {
  Testordner tmp;
  // The path is fixed before the child process starts, as this process reads afterwards what the
  // child has written. The child leaves with _Exit(), which runs no destructors: the end line must
  // therefore come from ende_einleiten() and not from p going out of scope.
  const fs::path ordner = tmp / "logs";
  // A run whose thread still writes after the end (a download that is not waited for).
  EXPECT_EXIT(
      {
        ProtokollDatei p(ordner, {"installieren", "fenster", fs::path("/mc"), true});
        p.eintragen("fortschritt", "[java       ] laeuft        Lade Java … 3 MB");
        plattform::ende_einleiten("Signal SIGHUP");
        p.eintragen("download", "danach");
        ergebnis_eintragen(p, Resultat<void>(fehlschlag(Fehler{"Netz", "X", "abgerissen"})));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const auto logs = test::namen_in(ordner);
  ASSERT_EQ(logs.size(), 1u);
  const auto z = zeilen_von(ordner / *logs.begin());
  // Seven lines of head, the progress, the outcome, the reason and the end. Neither "danach" nor
  // the late failure got in, as both came after the end line.
  ASSERT_EQ(z.size(), 11u);
  EXPECT_EQ(teile(z[7]).first, "fortschritt");
  EXPECT_EQ(teile(z[8]), (std::pair<std::string, std::string>("ergebnis", "abgebrochen")));
  EXPECT_EQ(teile(z[9]), (std::pair<std::string, std::string>("abbruch", "Signal SIGHUP")));
  EXPECT_EQ(teile(z[10]).first, "ende");
}

TEST(ProtokollEnde, AFailureAfterTheEndBeganIsItsConsequence) {
  // The run's own outcome comes first (its thread was quicker): the closing side adds only the
  // end line. A technik of many lines (the installer's output, logged as it came) stays one line.
  for (const auto& fall : std::vector<std::pair<std::string, std::string>>{
           {"Signal 15", "NeoForge – Signal 15"},
           {"erste Zeile\nzweite\n--- stderr ---", "NeoForge – erste Zeile (+2 Zeilen)"}}) {
    Testordner tmp;
    const fs::path ordner = tmp / "logs";
    EXPECT_EXIT(
        {
          ProtokollDatei p(ordner, {"probelauf", "probe", fs::path("/mc"), false});
          std::atomic<bool> angemeldet{false};
          std::thread lauf([&] {
            // The main thread starts the ending only once angemeldet is set, so the run is
            // registered by then and sees the request to stop. Without that wait the ending could
            // come first and the order below would be left to chance.
            plattform::LaufAnmeldung anmeldung;
            angemeldet = true;
            while (!anmeldung.abbruch().gesetzt()) std::this_thread::sleep_for(1ms);
            // Entered after the stop was requested, so it is logged as "abgebrochen" with the
            // reason, and the failure itself only as its consequence.
            ergebnis_eintragen(p, Resultat<void>(fehlschlag(Fehler{"NeoForge", "X", fall.first})));
          });
          while (!angemeldet) std::this_thread::sleep_for(1ms);
          plattform::ende_einleiten("Fenster geschlossen");
          lauf.join();
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const auto logs = test::namen_in(ordner);
    ASSERT_EQ(logs.size(), 1u);
    const auto z = zeilen_von(ordner / *logs.begin());
    ASSERT_EQ(z.size(), 11u);
    EXPECT_EQ(teile(z[7]), (std::pair<std::string, std::string>("ergebnis", "abgebrochen")));
    EXPECT_EQ(teile(z[8]), (std::pair<std::string, std::string>("abbruch", "Fenster geschlossen")));
    // Title and first line of technik. Three lines give "(+2 Zeilen)", a single one gets no count.
    EXPECT_EQ(teile(z[9]), (std::pair<std::string, std::string>("folgefehler", fall.second)));
    EXPECT_EQ(teile(z[10]).first, "ende");
  }
}

}  // namespace
}  // namespace vilm
