#include "plattform/kindprozess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vilm::plattform {

namespace {

// Tells the parent why the child could not become the program, then ends it.
[[noreturn]] void kind_scheitert(int meldung_fd) {
  const int e = errno;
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

// What the child needs, prepared before fork: after it only async-signal-safe calls.
struct Vorbereitet {
  std::string programm;
  std::string ordner;
  std::vector<std::string> argumente;
  std::vector<char*> argv;
  Kindart art;
  pid_t eltern;
  int grenze;
};

// The descriptors the child starts from: its report to the parent, its stdin, stdout and stderr,
// and the gate it waits at (-1 when it waits at none).
struct KindEnden {
  int meldung, leer, aus, err, tor;
};

// The child's way from fork to exec; returns only by exec.
[[noreturn]] void kind_werden(Vorbereitet& v, const KindEnden& e) {
  const int meldung = e.meldung, leer = e.leer, aus = e.aus, err = e.err, tor = e.tor;
  sigset_t keine;
  sigemptyset(&keine);
  sigprocmask(SIG_SETMASK, &keine, nullptr);
  if (v.art == Kindart::gebunden) {
    // A group of its own: ending it reaches whatever the child starts in turn.
    if (::setpgid(0, 0) != 0) kind_scheitert(meldung);
    if (!umlenken(leer, 0) || !umlenken(aus, 1) || !umlenken(err, 2)) kind_scheitert(meldung);
    if (!an_eltern_binden(v.eltern)) kind_scheitert(meldung);
    if (tor >= 0) {
      // Opened by the parent's byte; a parent gone first closes it without one.
      char offen = 0;
      ssize_t n;
      do {
        n = ::read(tor, &offen, 1);
      } while (n < 0 && errno == EINTR);
      if (n != 1) {
        errno = ECANCELED;
        kind_scheitert(meldung);
      }
    }
  } else if (v.art == Kindart::abgeloest) {
    // A new session, and a parent that is gone at once: the program is nobody's to wait for.
    ::setsid();
    const pid_t enkel = ::fork();
    if (enkel < 0) kind_scheitert(meldung);
    if (enkel > 0) ::_exit(0);
  }
  // Library descriptors (sockets of the download, their socket pairs) are not all
  // close-on-exec; the child gets none of them.
  if (!deskriptoren_schliessen(meldung, v.grenze)) kind_scheitert(meldung);
  if (!v.ordner.empty() && ::chdir(v.ordner.c_str()) != 0) kind_scheitert(meldung);
  ::execv(v.programm.c_str(), v.argv.data());
  kind_scheitert(meldung);
}

}  // namespace

Resultat<Kindprozess, SystemFehler> kind_starten(const std::filesystem::path& programm,
                                                 const std::vector<std::string>& argumente,
                                                 const std::filesystem::path& arbeitsordner,
                                                 Kindart art,
                                                 const std::function<void(pid_t)>& vor_exec) {
  Vorbereitet v{programm.native(), arbeitsordner.native(), argumente, {}, art,
                ::getpid(),        deskriptor_grenze()};
  v.argv.push_back(v.programm.data());
  for (auto& a : v.argumente) v.argv.push_back(a.data());
  v.argv.push_back(nullptr);
  const auto gescheitert = [&](std::error_code ec) {
    return fehlschlag(SystemFehler{programm, ec});
  };

  VILM_HOLEN(auto meldung, rohr().map_error(bei(programm)));
  Rohr aus, err, tor;
  Fd leer;
  if (art == Kindart::gebunden) {
    VILM_HOLEN(aus, rohr().map_error(bei(programm)));
    VILM_HOLEN(err, rohr().map_error(bei(programm)));
    VILM_HOLEN(leer, oeffnen("/dev/null", O_RDONLY));
    if (vor_exec) {
      VILM_HOLEN(tor, rohr().map_error(bei(programm)));
    }
  }

  const pid_t pid = ::fork();
  if (pid < 0) return gescheitert(letzter_fehler());
  if (pid == 0)
    kind_werden(v, {meldung.schreiben.get(), leer.get(), aus.schreiben.get(), err.schreiben.get(),
                    tor.lesen.get()});

  // Also here, so that the group exists before anyone signals it; the child may be first.
  if (art == Kindart::gebunden) ::setpgid(pid, pid);
  (void)meldung.schreiben.schliessen();
  (void)aus.schreiben.schliessen();
  (void)err.schreiben.schliessen();
  (void)leer.schliessen();
  (void)tor.lesen.schliessen();
  if (tor.schreiben) {
    vor_exec(pid);
    (void)alles_schreiben(tor.schreiben.get(), "1");
    (void)tor.schreiben.schliessen();
  }

  // The pipe ends at exec (close-on-exec), or brings the errno of what failed before it.
  int kind_errno = 0;
  const auto n =
      fd_lesen(meldung.lesen.get(), reinterpret_cast<char*>(&kind_errno), sizeof kind_errno);
  if (art == Kindart::abgeloest) {
    // The intermediate child ends at once; its exit says whether the second fork worked.
    VILM_HOLEN(const int status, warten(pid).map_error(bei(programm)));
    if (n && *n > 0) return gescheitert(fehlernummer(kind_errno));
    VILM_PRUEFEN(n.map_error(bei(programm)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return gescheitert(fehlernummer(ECHILD));
    return Kindprozess{};
  }
  if (n && *n > 0) {
    (void)warten(pid);  // exec did not happen: collect the child
    return gescheitert(fehlernummer(kind_errno));
  }
  Kindprozess k;
  k.pid = pid;
  k.ausgabe = std::move(aus.lesen);
  k.fehlerausgabe = std::move(err.lesen);
  return k;
}

Resultat<KindEnde, SystemFehler> kind_warten(pid_t pid) {
  VILM_HOLEN(const int status, warten(pid));
  KindEnde e;
  if (WIFEXITED(status)) {
    e.normal = true;
    e.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.code = WTERMSIG(status);
  }
  return e;
}

}  // namespace vilm::plattform
