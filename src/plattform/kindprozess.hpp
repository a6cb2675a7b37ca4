// Child processes with their output on pipes (POSIX: Linux and macOS alike).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "grundlage/fehler.hpp"

namespace vilm {

// Owns one file descriptor; closes it on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { schliessen(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void schliessen();

 private:
  int fd_ = -1;
};

struct Kindprozess {
  pid_t pid = -1;
  Fd ausgabe;  // the child's standard output
  Fd fehler;   // the child's standard error
};

struct KindEnde {
  bool normal = false;  // ended by exit(), not by a signal
  int code = 0;         // exit code when normal, else the signal number
};

// Starts programm with argumente (argv[0] is programm itself) in arbeitsordner, the
// environment inherited, standard input reading nothing. Errors from chdir or exec in the
// child are reported here, not as an exit status. The child leads a process group of its own
// (its pid is the group id) and holds no descriptor but 0, 1 and 2; on Linux it gets SIGKILL
// when the thread that started it ends.
Resultat<Kindprozess, std::error_code> kind_starten(const std::filesystem::path& programm,
                                                    const std::vector<std::string>& argumente,
                                                    const std::filesystem::path& arbeitsordner);

// Waits for the child; a wait interrupted by a signal is repeated.
Resultat<KindEnde, std::error_code> kind_warten(pid_t pid);

namespace plattform {
// In the child between fork and exec, async-signal-safe calls only: closes every descriptor
// from 3 up except `behalten` (numbers below `grenze`, where the system has no call for all),
// and on Linux ties the child's life to the forking thread; `eltern` is the parent's pid, read
// before fork. False with errno set when that fails.
bool kind_abschotten(int behalten, pid_t eltern, int grenze);
}  // namespace plattform

// One read(); repeats on EINTR. Returns 0 at the end, -1 with errno on failure.
long fd_lesen(int fd, char* puffer, std::size_t laenge);

}  // namespace vilm
