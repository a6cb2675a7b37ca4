// Ending a run from outside: the cleanup runs once, the child's whole group goes, and the
// closing side stops waiting for a run that does not end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "plattform/abbruch.hpp"
#include "plattform/kindprozess.hpp"

namespace vilm {
namespace {

using namespace plattform;

using namespace std::chrono_literals;

TEST(Abbruch, EveryCleanupRunsOnceLastRegisteredFirst) {
  Abbruch a;
  std::vector<std::string> spur;
  {
    auto eins = a.anmelden([&] { spur.push_back("eins"); });
    auto zwei = a.anmelden([&] { spur.push_back("zwei"); });
    auto drei = a.anmelden([&] { spur.push_back("drei"); });
    auto vier = a.anmelden([&] { spur.push_back("vier"); });
    drei.erledigen();  // the run did it itself
    vier.verwerfen();  // and dropped this one
    a.aufraeumen();    // the closing side: the rest, newest first
    EXPECT_EQ(spur, (std::vector<std::string>{"drei", "zwei", "eins"}));
  }  // the run's handles go: nothing runs twice
  EXPECT_EQ(spur, (std::vector<std::string>{"drei", "zwei", "eins"}));
  a.aufraeumen();
  EXPECT_EQ(spur.size(), 3u);
}

TEST(Abbruch, AHandleRunsItsCleanupWhenItGoes) {
  Abbruch a;
  int n = 0;
  {
    auto x = a.anmelden([&] { ++n; });
  }
  a.aufraeumen();
  EXPECT_EQ(n, 1);
}

// The closing side removes nothing under a writer that has not yet seen the abort: its
// cleanup waits until that Arbeit ends. No Arbeit begins after the abort.
TEST(Abbruch, CleanupWaitsForAWriterStillBusy) {
  Abbruch a;
  auto arbeit = a.arbeit_beginnen();
  ASSERT_TRUE(arbeit);
  std::atomic<bool> fertig_geschrieben{false};
  bool danach = false;
  auto weg = a.anmelden([&] { danach = fertig_geschrieben.load(); });
  a.ausloesen();
  EXPECT_FALSE(a.arbeit_beginnen());
  std::thread schreiber([&, arbeit = std::move(arbeit)]() mutable {
    std::this_thread::sleep_for(50ms);  // its last piece, well inside ARBEIT_FRIST
    fertig_geschrieben = true;
    arbeit.beenden();
  });
  a.aufraeumen();
  schreiber.join();
  EXPECT_TRUE(danach) << "the folder went while the writer still wrote";
}

// A shell that starts a helper and waits: the group holds two processes.
Kindprozess gruppe_starten(const std::string& skript) {
  auto k = kind_starten("/bin/sh", {"-c", skript}, "/");
  if (!k) ADD_FAILURE() << k.error().beschreibung();
  return std::move(*k);
}

// The helper's pid, printed by the shell.
pid_t helfer_von(Kindprozess& k) {
  std::string zeile;
  char c;
  while (fd_lesen(k.ausgabe.get(), &c, 1) == 1 && c != '\n') zeile += c;
  return static_cast<pid_t>(std::stol(zeile));
}

bool lebt(pid_t pid) {
  // A zombie counts as gone: it runs nothing any more.
  std::string stat;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return ::kill(pid, 0) == 0;
  char puffer[512] = {};
  std::fread(puffer, 1, sizeof puffer - 1, f);
  std::fclose(f);
  stat = puffer;
  auto klammer = stat.rfind(')');
  return klammer != std::string::npos && stat.substr(klammer + 2, 1) != "Z";
}

TEST(Abbruch, TriggeringEndsTheWholeGroupOfTheChild) {
  Abbruch a;
  auto k = gruppe_starten("sleep 20 & echo $!; wait");
  const pid_t helfer = helfer_von(k);
  a.gruppe_anmelden(k.pid);
  EXPECT_FALSE(a.gesetzt());
  a.ausloesen();
  EXPECT_TRUE(a.gesetzt());
  auto ende = kind_warten(k.pid);
  ASSERT_TRUE(ende);
  EXPECT_FALSE(ende->normal);
  EXPECT_EQ(ende->code, SIGTERM);
  // The helper got the signal as well: it is not the shell's to pass on.
  for (int i = 0; i < 500 && lebt(helfer); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(lebt(helfer));
}

TEST(Abbruch, AChildRegisteredAfterTheTriggerIsKilledAtOnce) {
  Abbruch a;
  a.ausloesen();
  auto k = gruppe_starten("trap '' TERM; sleep 20");
  a.gruppe_anmelden(k.pid);
  auto ende = kind_warten(k.pid);
  ASSERT_TRUE(ende);
  EXPECT_EQ(ende->code, SIGKILL);
}

TEST(Abbruch, KillingReachesAChildThatIgnoresTerm) {
  Abbruch a;
  auto k = gruppe_starten("trap '' TERM; echo bereit; sleep 20 & wait");
  char c;
  while (fd_lesen(k.ausgabe.get(), &c, 1) == 1 && c != '\n') {
  }
  a.gruppe_anmelden(k.pid);
  a.ausloesen();
  a.toeten();
  auto ende = kind_warten(k.pid);
  ASSERT_TRUE(ende);
  EXPECT_FALSE(ende->normal);
  EXPECT_EQ(ende->code, SIGKILL);
}

// laeufe_abbrechen() marks the program as ending for good, so these run in a child process.
using AbbruchTod = ::testing::Test;

TEST(AbbruchTod, ARunThatStopsCleansUpByItself) {
  EXPECT_EXIT(
      {
        std::atomic<int> aufgeraeumt{0};
        std::atomic<bool> angemeldet{false};
        std::thread lauf([&] {
          LaufAnmeldung anmeldung;
          auto weg = anmeldung.abbruch().anmelden([&] { aufgeraeumt.fetch_add(1); });
          angemeldet = true;
          while (!anmeldung.abbruch().gesetzt()) std::this_thread::sleep_for(1ms);
        });
        while (!angemeldet) std::this_thread::sleep_for(1ms);
        // Returns as soon as the run has left: long before this deadline.
        const bool von_selbst = laeufe_abbrechen(600s);
        lauf.join();
        std::_Exit(von_selbst && aufgeraeumt.load() == 1 && programm_endet() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(AbbruchTod, ARunThatHangsIsCleanedUpFromOutsideByTheDeadline) {
  EXPECT_EXIT(
      {
        std::atomic<int> aufgeraeumt{0};
        std::atomic<bool> angemeldet{false};
        std::atomic<bool> los{false};
        std::thread lauf([&] {
          LaufAnmeldung anmeldung;
          auto weg = anmeldung.abbruch().anmelden([&] { aufgeraeumt.fetch_add(1); });
          angemeldet = true;
          // Stuck in work that does not look at the flag (an unpacking worker, say).
          while (!los) std::this_thread::sleep_for(1ms);
        });
        while (!angemeldet) std::this_thread::sleep_for(1ms);
        const bool von_selbst = laeufe_abbrechen(200ms);
        const int danach = aufgeraeumt.load();
        los = true;
        lauf.join();  // its handle finds the cleanup done: no second run
        std::_Exit(!von_selbst && danach == 1 && aufgeraeumt.load() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(AbbruchTod, ARunStartedWhileTheProgramEndsIsAbortedAtOnce) {
  EXPECT_EXIT(
      {
        laeufe_abbrechen(10ms);
        LaufAnmeldung anmeldung;
        std::_Exit(anmeldung.abbruch().gesetzt() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(AbbruchTod, EveryAbschlussRunsOnceAfterTheRunsWithTheFirstReason) {
  EXPECT_EXIT(
      {
        std::atomic<bool> angemeldet{false};
        std::atomic<bool> lauf_weg{false};
        std::thread lauf([&] {
          LaufAnmeldung anmeldung;
          angemeldet = true;
          while (!anmeldung.abbruch().gesetzt()) std::this_thread::sleep_for(1ms);
          lauf_weg = true;
        });
        while (!angemeldet) std::this_thread::sleep_for(1ms);
        std::vector<std::string> spur;
        bool nach_dem_lauf = false;
        Abschluss bleibt([&](std::string_view g) {
          spur.emplace_back(g);
          nach_dem_lauf = lauf_weg.load();
        });
        {
          Abschluss weg([&](std::string_view) { spur.emplace_back("weg"); });
        }
        ende_einleiten("Signal SIGHUP");
        ende_einleiten("Fenster geschlossen");  // nothing more to do; the first reason stays
        lauf.join();
        std::_Exit(spur == std::vector<std::string>{"Signal SIGHUP"} && nach_dem_lauf &&
                           ende_grund() == "Signal SIGHUP" && programm_endet()
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Signale, NamesAndAClosedPipeIsAWriteError) {
  EXPECT_EQ(signal_name(SIGHUP), "SIGHUP");
  EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
  EXPECT_EQ(signal_name(SIGUSR1), "Signal " + std::to_string(SIGUSR1));
  EXPECT_EXIT(
      {
        sigpipe_abfangen();
        int rohr[2];
        if (::pipe(rohr) != 0) std::_Exit(2);
        ::close(rohr[0]);
        const ssize_t n = ::write(rohr[1], "x", 1);
        std::_Exit(n == -1 && errno == EPIPE ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The handler does nothing rather than ignore the signal: an ignored SIGPIPE would stay ignored
// in every child, and a child that writes into a closed pipe would go on instead of ending.
TEST(Signale, AChildGetsTheDefaultSigpipe) {
  EXPECT_EXIT(
      {
        sigpipe_abfangen();
        // The shell sends itself SIGPIPE: with the default it ends by that signal.
        auto kind = plattform::kind_starten("/bin/sh", {"-c", "kill -s PIPE $$; exit 3"}, {},
                                            plattform::Kindart::mitlaufend);
        if (!kind) std::_Exit(2);
        auto ende = plattform::kind_warten(kind->pid);
        std::_Exit(ende && !ende->normal && ende->code == SIGPIPE ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vilm
