// Temporary folders, whole-file helpers and environment switches for the tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dateinamen.hpp"

extern char** environ;

namespace vilm::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class Testordner {
 public:
  Testordner() {
    std::string muster = (fs::temp_directory_path() / "vilm-launcher-XXXXXX").string();
    if (::mkdtemp(muster.data()) == nullptr) std::abort();
    pfad_ = muster;
  }
  ~Testordner() {
    std::error_code ec;
    fs::remove_all(pfad_, ec);
  }
  Testordner(const Testordner&) = delete;
  Testordner& operator=(const Testordner&) = delete;

  const fs::path& pfad() const { return pfad_; }
  fs::path operator/(const fs::path& p) const { return pfad_ / p; }

 private:
  fs::path pfad_;
};

inline void schreiben(const fs::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) std::abort();
}

// The names in a folder, for comparing a whole folder at once.
inline std::set<std::string> namen_in(const fs::path& ordner) {
  std::set<std::string> n;
  for (const auto& e : fs::directory_iterator(ordner)) n.insert(e.path().filename().native());
  return n;
}

inline std::string lesen(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Sets or removes an environment variable for one scope and restores the old value.
class Umgebung {
 public:
  Umgebung(const char* name, std::optional<std::string> wert) : name_(name) {
    if (const char* alt = std::getenv(name)) alt_ = alt;
    if (wert)
      ::setenv(name, wert->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~Umgebung() {
    if (alt_)
      ::setenv(name_, alt_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  Umgebung(const Umgebung&) = delete;
  Umgebung& operator=(const Umgebung&) = delete;

 private:
  const char* name_;
  std::optional<std::string> alt_;
};

// Starts argv[0] (looked up in PATH) and returns its pid, or -1.
inline pid_t starten(const std::vector<std::string>& argv, const char* programm = nullptr) {
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  pid_t pid = -1;
  const char* p = programm ? programm : argv[0].c_str();
  if (::posix_spawnp(&pid, p, nullptr, nullptr, a.data(), environ) != 0) return -1;
  return pid;
}

// Exit status of a finished child, -1 when it did not exit normally.
inline int abwarten(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another process holding the lock on a folder, as a second window or dry run would: a child that
// takes flock on the folder and keeps it until released or killed.
class FremdeSperre {
 public:
  explicit FremdeSperre(const fs::path& ordner) {
    int zu[2], von[2];
    if (::pipe(zu) != 0 || ::pipe(von) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::close(zu[1]);
      ::close(von[0]);
      const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const char haelt = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'j' : 'n';
      (void)!::write(von[1], &haelt, 1);
      char egal;
      while (::read(zu[0], &egal, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(zu[0]);
    ::close(von[1]);
    zu_kind_ = zu[1];
    char antwort = 'n';
    while (::read(von[0], &antwort, 1) < 0 && errno == EINTR) {
    }
    ::close(von[0]);
    haelt_ = antwort == 'j';
  }
  ~FremdeSperre() { loslassen(); }
  FremdeSperre(const FremdeSperre&) = delete;
  FremdeSperre& operator=(const FremdeSperre&) = delete;

  // Whether the child got the lock.
  bool haelt() const { return haelt_; }
  void loslassen() {
    if (pid_ <= 0) return;
    ::close(zu_kind_);
    abwarten(pid_);
    pid_ = -1;
  }
  // Killed without a chance to unlock: the system has to drop the lock.
  void toeten() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    abwarten(pid_);
    ::close(zu_kind_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int zu_kind_ = -1;
  bool haelt_ = false;
};

// Owner and group of an entry itself (a link is not followed).
struct Besitz {
  uid_t uid;
  gid_t gid;
  friend bool operator==(const Besitz&, const Besitz&) = default;
};
inline std::ostream& operator<<(std::ostream& o, const Besitz& b) {
  return o << b.uid << ":" << b.gid;
}
inline Besitz besitz(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_uid, st.st_gid};
}

}  // namespace vilm::test
