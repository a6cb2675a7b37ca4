// A stand-in for the Minecraft Launcher on Linux: a real process the launcher check sees.
// Self-contained, so that it goes with either tests/hilfen.hpp or the loopback test servers.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

extern char** environ;

namespace vilm::test {

// Copies an executable to `nach`, runnable by everyone.
inline void kopieren_ausfuehrbar(const std::filesystem::path& von,
                                 const std::filesystem::path& nach) {
  namespace fs = std::filesystem;
  fs::create_directories(nach.parent_path());
  fs::copy_file(von, nach);
  fs::permissions(nach, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

// sleep under another name, started by its path; killed when the value goes.
class Kind {
 public:
  explicit Kind(const std::filesystem::path& programm) {
    const std::string p = programm.string();
    std::string dauer = "1000";
    char* argv[] = {const_cast<char*>(p.c_str()), dauer.data(), nullptr};
    if (::posix_spawn(&pid_, p.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // The spawner returns while exec is still setting up the new image; wait until /proc shows
    // the new command line and name (a bounded wait for readiness, not a timing check).
    const std::string erwartet = p + '\0';
    const std::string comm = programm.filename().string().substr(0, 15) + "\n";
    for (int i = 0; pid_ > 0 && i < 2000; ++i) {
      const std::string basis = "/proc/" + std::to_string(pid_);
      if (inhalt(basis + "/cmdline").starts_with(erwartet) && inhalt(basis + "/comm") == comm)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~Kind() { beenden(); }
  Kind(const Kind&) = delete;
  Kind& operator=(const Kind&) = delete;
  pid_t pid() const { return pid_; }
  void beenden() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  static std::string inhalt(const std::string& datei) {
    std::ifstream f(datei, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  pid_t pid_ = -1;
};

}  // namespace vilm::test
