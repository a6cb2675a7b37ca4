#include "plattform/fd.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "grundlage/utf8.hpp"

namespace vilm::plattform {

Fehler SystemFehler::als_fehler(std::string_view vorsatz) const {
  std::string technik(vorsatz);
  technik += anzeige(wo);
  return fehler::nichts_gespeichert(mit_ursache(technik, ec.message()));
}

std::string SystemFehler::beschreibung() const {
  return wo.empty() ? ec.message() : mit_ursache(anzeige(wo), ec.message());
}

std::error_code fehlernummer(int e) {
  return {e, std::system_category()};
}

std::error_code letzter_fehler() {
  return fehlernummer(errno);
}

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    (void)schliessen();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Resultat<void, SystemFehler> Fd::schliessen() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  fd_ = -1;
  // Never repeated: on Linux the descriptor is gone even when close reports EINTR.
  if (::close(fd) != 0) return fehlschlag(SystemFehler{{}, letzter_fehler()});
  return {};
}

Resultat<Fd, SystemFehler> oeffnen(const std::filesystem::path& p, int flags, mode_t modus) {
  for (;;) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, modus);
    if (fd >= 0) return Fd(fd);
    if (errno != EINTR) return fehlschlag(SystemFehler{p, letzter_fehler()});
  }
}

Resultat<std::size_t, SystemFehler> fd_lesen(int fd, char* puffer, std::size_t laenge) {
  for (;;) {
    const ssize_t n = ::read(fd, puffer, laenge);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fehlschlag(SystemFehler{{}, letzter_fehler()});
  }
}

Resultat<void, SystemFehler> alles_schreiben(int fd, std::string_view bytes) {
  std::size_t n = 0;
  while (n < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + n, bytes.size() - n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fehlschlag(SystemFehler{{}, letzter_fehler()});
    }
    n += static_cast<std::size_t>(r);
  }
  return {};
}

Resultat<Rohr, SystemFehler> rohr() {
  const auto gescheitert = [] { return fehlschlag(SystemFehler{{}, letzter_fehler()}); };
  int fds[2];
#if defined(__linux__)
  if (::pipe2(fds, O_CLOEXEC) != 0) return gescheitert();
  return Rohr{Fd(fds[0]), Fd(fds[1])};
#else
  if (::pipe(fds) != 0) return gescheitert();
  Rohr r{Fd(fds[0]), Fd(fds[1])};
  if (::fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0)
    return gescheitert();
  return r;
#endif
}

Resultat<int, SystemFehler> warten(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    return fehlschlag(SystemFehler{{}, letzter_fehler()});
  }
}

}  // namespace vilm::plattform
