#include "plattform/kindprozess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vilm {

namespace {

std::error_code letzter_fehler() {
  return {errno, std::system_category()};
}

// Both ends close-on-exec, so a child started meanwhile on another thread inherits neither.
bool rohr(int fds[2]) {
#if defined(__linux__)
  return ::pipe2(fds, O_CLOEXEC) == 0;
#else
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
#endif
}

[[noreturn]] void kind_scheitert(int meldung_fd) {
  int e = errno;
  ssize_t n;
  do {
    n = ::write(meldung_fd, &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::_exit(127);
}

// In the child: fd becomes ziel without close-on-exec. dup2 onto itself would keep the flag.
bool umlenken(int fd, int ziel) {
  if (fd == ziel) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, ziel) >= 0;
}

// Upper bound of descriptor numbers for closing them one by one.
int deskriptor_grenze() {
  constexpr rlim_t DECKEL = 1 << 16;
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY || r.rlim_cur > DECKEL)
    return static_cast<int>(DECKEL);
  return static_cast<int>(r.rlim_cur);
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    schliessen();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void Fd::schliessen() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

long fd_lesen(int fd, char* puffer, std::size_t laenge) {
  for (;;) {
    ssize_t n = ::read(fd, puffer, laenge);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

Resultat<Kindprozess, std::error_code> kind_starten(const std::filesystem::path& programm,
                                                    const std::vector<std::string>& argumente,
                                                    const std::filesystem::path& arbeitsordner) {
  // Everything the child needs is prepared here: after fork only async-signal-safe calls.
  std::string prog = programm.native();
  std::string ordner = arbeitsordner.native();
  std::vector<char*> argv;
  argv.push_back(prog.data());
  std::vector<std::string> kopie = argumente;
  for (auto& a : kopie) argv.push_back(a.data());
  argv.push_back(nullptr);

  int aus[2], err[2], meldung[2];
  if (!rohr(aus)) return fehlschlag(letzter_fehler());
  Fd aus_l(aus[0]), aus_s(aus[1]);
  if (!rohr(err)) return fehlschlag(letzter_fehler());
  Fd err_l(err[0]), err_s(err[1]);
  if (!rohr(meldung)) return fehlschlag(letzter_fehler());
  Fd meldung_l(meldung[0]), meldung_s(meldung[1]);
  Fd leer(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!leer) return fehlschlag(letzter_fehler());
  const pid_t eltern = ::getpid();
  const int grenze = deskriptor_grenze();

  pid_t pid = ::fork();
  if (pid < 0) return fehlschlag(letzter_fehler());
  if (pid == 0) {
    sigset_t keine;
    sigemptyset(&keine);
    sigprocmask(SIG_SETMASK, &keine, nullptr);
    // A group of its own: ending it reaches whatever the child starts in turn.
    if (::setpgid(0, 0) != 0) kind_scheitert(meldung_s.get());
    if (!umlenken(leer.get(), 0) || !umlenken(aus_s.get(), 1) || !umlenken(err_s.get(), 2)) {
      kind_scheitert(meldung_s.get());
    }
    // Library descriptors (sockets of the download, their socket pairs) are not all
    // close-on-exec; the child gets none of them.
    if (!plattform::kind_abschotten(meldung_s.get(), eltern, grenze)) {
      kind_scheitert(meldung_s.get());
    }
    if (::chdir(ordner.c_str()) != 0) kind_scheitert(meldung_s.get());
    ::execv(prog.c_str(), argv.data());
    kind_scheitert(meldung_s.get());
  }

  // Also here, so that the group exists before anyone signals it; the child may be first.
  ::setpgid(pid, pid);
  aus_s.schliessen();
  err_s.schliessen();
  meldung_s.schliessen();
  leer.schliessen();

  int kind_errno = 0;
  long n = fd_lesen(meldung_l.get(), reinterpret_cast<char*>(&kind_errno), sizeof kind_errno);
  if (n > 0) {
    // exec did not happen: collect the child and report its errno.
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fehlschlag(std::error_code(kind_errno, std::system_category()));
  }
  Kindprozess k;
  k.pid = pid;
  k.ausgabe = std::move(aus_l);
  k.fehler = std::move(err_l);
  return k;
}

Resultat<KindEnde, std::error_code> kind_warten(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    return fehlschlag(letzter_fehler());
  }
  KindEnde e;
  if (WIFEXITED(status)) {
    e.normal = true;
    e.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.code = WTERMSIG(status);
  }
  return e;
}

}  // namespace vilm
