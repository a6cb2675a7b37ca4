// Child processes for real: what the child holds, its process group, and its tie to the thread
// that started it.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "hilfen.hpp"
#include "plattform/kindprozess.hpp"

namespace vilm {
namespace {

std::string alles_lesen(int fd) {
  std::string s;
  char puffer[4096];
  for (;;) {
    long n = fd_lesen(fd, puffer, sizeof puffer);
    if (n <= 0) break;
    s.append(puffer, static_cast<std::size_t>(n));
  }
  return s;
}

// Runs `sh -c skript` to its end; gives its standard output.
std::string sh(const std::string& skript) {
  auto k = kind_starten("/bin/sh", {"-c", skript}, "/");
  EXPECT_TRUE(k) << (k ? "" : k.error().message());
  if (!k) return {};
  std::string aus = alles_lesen(k->ausgabe.get());
  auto ende = kind_warten(k->pid);
  EXPECT_TRUE(ende && ende->normal && ende->code == 0);
  return aus;
}

TEST(Kindprozess, HoldsOnlyItsStandardStreams) {
  // Descriptors as libraries leave them: not close-on-exec, at low and high numbers.
  const int datei = ::open("/dev/null", O_RDONLY);
  int paar[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, paar), 0);
  const int hoch = ::fcntl(datei, F_DUPFD, 200);
  ASSERT_GE(datei, 3);
  ASSERT_GE(hoch, 200);
  // ls in the child's place lists its own descriptors: the child's, plus the one it reads
  // the folder through (3 when the child held nothing else).
  const std::string aus = sh("exec ls /dev/fd");
  ::close(datei);
  ::close(paar[0]);
  ::close(paar[1]);
  ::close(hoch);
  EXPECT_EQ(aus, "0\n1\n2\n3\n") << "the child kept descriptors of ours";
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
  Resultat<Kindprozess, std::error_code> k = fehlschlag(std::error_code());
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
