// Child processes for real: what the child holds, its process group, and its tie to the thread
// that started it.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hilfen.hpp"
#include "plattform/kindprozess.hpp"

namespace vilm {
namespace {

using namespace plattform;

std::string alles_lesen(int fd) {
  std::string s;
  char puffer[4096];
  for (;;) {
    auto n = fd_lesen(fd, puffer, sizeof puffer);
    if (!n || *n == 0) break;
    s.append(puffer, *n);
  }
  return s;
}

// Runs `sh -c skript` to its end; gives its standard output.
std::string sh(const std::string& skript) {
  auto k = kind_starten("/bin/sh", {"-c", skript}, "/");
  EXPECT_TRUE(k) << (k ? "" : k.error().beschreibung());
  if (!k) return {};
  std::string aus = alles_lesen(k->ausgabe.get());
  auto ende = kind_warten(k->pid);
  EXPECT_TRUE(ende && ende->normal && ende->code == 0);
  return aus;
}

// For each number, whether the shell that runs the script holds that descriptor. A test of
// /dev/fd/N opens nothing itself, unlike ls /dev/fd, which lists its own descriptors as well
// (on macOS two of them).
std::string deskriptoren_pruefen(const std::vector<int>& nummern) {
  std::string skript;
  for (const int n : nummern) {
    const std::string s = std::to_string(n);
    skript +=
        "if [ -e /dev/fd/" + s + " ]; then echo '" + s + " offen'; else echo '" + s + " zu'; fi\n";
  }
  return skript;
}

std::string erwartet(const std::vector<int>& nummern, const char* zustand) {
  std::string s;
  for (const int n : nummern) s += std::to_string(n) + " " + zustand + "\n";
  return s;
}

TEST(Kindprozess, StartsWithNoSignalBlockedWhateverTheThreadBlocks) {
  // The thread that starts the installer may block signals (a worker of a runtime often does);
  // a child that kept them blocked could not be ended with SIGTERM. Each child sends itself one
  // signal whose default ends it.
  const std::pair<int, const char*> signale[] = {
      {SIGTERM, "TERM"}, {SIGHUP, "HUP"}, {SIGINT, "INT"}, {SIGUSR1, "USR1"}};
  std::thread([&] {
    sigset_t gesperrt;
    sigemptyset(&gesperrt);
    for (const auto& [s, name] : signale) sigaddset(&gesperrt, s);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &gesperrt, nullptr), 0);
    for (const auto& [s, name] : signale) {
      SCOPED_TRACE(name);
      auto k =
          kind_starten("/bin/sh", {"-c", std::string("kill -") + name + " $$; echo noch da"}, "/");
      ASSERT_TRUE(k);
      EXPECT_EQ(alles_lesen(k->ausgabe.get()), "");
      auto ende = kind_warten(k->pid);
      ASSERT_TRUE(ende);
      EXPECT_FALSE(ende->normal);
      EXPECT_EQ(ende->code, s);
    }
  }).join();
}

#ifdef __linux__
// Watches the child until it either sits in read(), which before exec only the wait for the parent
// does, or has become another program (or ended): true for the first.
bool wartet_vor_exec(pid_t pid) {
  const std::string basis = "/proc/" + std::to_string(pid);
  std::error_code ec;
  const auto wir = std::filesystem::read_symlink("/proc/self/exe", ec);
  for (;;) {
    const auto programm = std::filesystem::read_symlink(basis + "/exe", ec);
    if (!ec && programm != wir) return false;
    std::ifstream stat(basis + "/stat");
    std::string zeile;
    std::getline(stat, zeile);
    const auto zu = zeile.rfind(')');
    if (zu == std::string::npos || zu + 2 >= zeile.size() || zeile[zu + 2] == 'Z') return false;
    std::ifstream aufruf(basis + "/syscall");
    if (!aufruf) return true;  // not ours to look at here: nothing to tell
    long nummer = -1;
    if (aufruf >> nummer && nummer == SYS_read) return true;
    std::this_thread::yield();
  }
}
#endif

TEST(Kindprozess, WaitsBeforeExecUntilThePidIsOnRecord) {
  // What the parent does with the pid happens before the program runs: the program reads it.
  test::Testordner t;
  pid_t gesehen = -1;
  bool gruppe_da = false, noch_wir = true;
  auto k = kind_starten("/bin/sh", {"-c", "cat pid"}, t.pfad(), Kindart::gebunden, [&](pid_t pid) {
    gesehen = pid;
    gruppe_da = ::getpgid(pid) == pid;
#ifdef __linux__
    noch_wir = wartet_vor_exec(pid);
#endif
    test::schreiben(t / "pid", std::to_string(pid));
  });
  ASSERT_TRUE(k);
  EXPECT_EQ(alles_lesen(k->ausgabe.get()), std::to_string(k->pid));
  EXPECT_EQ(gesehen, k->pid);
  EXPECT_TRUE(gruppe_da);
  EXPECT_TRUE(noch_wir) << "the program ran before its pid was on record";
  auto ende = kind_warten(k->pid);
  ASSERT_TRUE(ende);
  EXPECT_TRUE(ende->normal && ende->code == 0);
}

TEST(Kindprozess, HoldsOnlyItsStandardStreams) {
  // Descriptors as libraries leave them: not close-on-exec, at low and high numbers.
  const int datei = ::open("/dev/null", O_RDONLY);
  int paar[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, paar), 0);
  const int hoch = ::fcntl(datei, F_DUPFD, 200);
  ASSERT_GE(datei, 3);
  ASSERT_GE(hoch, 200);
  const std::vector<int> standard = {0, 1, 2};
  const std::vector<int> unsere = {datei, paar[0], paar[1], hoch};
  // The probe sees them where they are passed on: a shell from popen inherits all four.
  std::string vererbt;
  if (FILE* p = ::popen(deskriptoren_pruefen(unsere).c_str(), "r")) {
    char puffer[256];
    while (std::fgets(puffer, sizeof puffer, p)) vererbt += puffer;
    ::pclose(p);
  }
  const std::string aus = sh(deskriptoren_pruefen(standard) + deskriptoren_pruefen(unsere));
  ::close(datei);
  ::close(paar[0]);
  ::close(paar[1]);
  ::close(hoch);
  ASSERT_EQ(vererbt, erwartet(unsere, "offen"));
  EXPECT_EQ(aus, erwartet(standard, "offen") + erwartet(unsere, "zu"))
      << "the child kept descriptors of ours";
}

#if defined(__linux__)
TEST(Kindprozess, LeadsAProcessGroupOfItsOwn) {
  auto k = kind_starten("/bin/sh", {"-c", "cut -d' ' -f5 /proc/$$/stat"}, "/");
  ASSERT_TRUE(k);
  const std::string pgid = alles_lesen(k->ausgabe.get());
  ASSERT_TRUE(kind_warten(k->pid));
  EXPECT_EQ(pgid, std::to_string(k->pid) + "\n");
  EXPECT_NE(k->pid, ::getpgrp());
}

TEST(Kindprozess, DiesWithTheThreadThatStartedIt) {
  // The thread ends right after the start; the child would sleep for 20 s.
  Resultat<Kindprozess, SystemFehler> k = fehlschlag(SystemFehler{});
  std::thread([&] { k = kind_starten("/bin/sleep", {"20"}, "/"); }).join();
  ASSERT_TRUE(k);
  auto ende = kind_warten(k->pid);
  ASSERT_TRUE(ende);
  EXPECT_FALSE(ende->normal);
  EXPECT_EQ(ende->code, SIGKILL);
}
#endif

}  // namespace
}  // namespace vilm
