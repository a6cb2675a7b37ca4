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
    schliessen();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

int Fd::schliessen() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  // Never repeated: on Linux the descriptor is gone even when close reports EINTR.
  return ::close(fd) == 0 ? 0 : errno;
}

Resultat<Fd, std::error_code> oeffnen(const std::filesystem::path& p, int flags, mode_t modus) {
  for (;;) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC, modus);
    if (fd >= 0) return Fd(fd);
    if (errno != EINTR) return fehlschlag(letzter_fehler());
  }
}

long fd_lesen(int fd, char* puffer, std::size_t laenge) {
  for (;;) {
    const ssize_t n = ::read(fd, puffer, laenge);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

int alles_schreiben(int fd, std::string_view bytes) {
  std::size_t n = 0;
  while (n < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + n, bytes.size() - n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    n += static_cast<std::size_t>(r);
  }
  return 0;
}

Resultat<Rohr, std::error_code> rohr() {
  int fds[2];
#if defined(__linux__)
  if (::pipe2(fds, O_CLOEXEC) != 0) return fehlschlag(letzter_fehler());
  return Rohr{Fd(fds[0]), Fd(fds[1])};
#else
  if (::pipe(fds) != 0) return fehlschlag(letzter_fehler());
  Rohr r{Fd(fds[0]), Fd(fds[1])};
  if (::fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0)
    return fehlschlag(letzter_fehler());
  return r;
#endif
}

Resultat<int, std::error_code> warten(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    return fehlschlag(letzter_fehler());
  }
}

}  // namespace vilm::plattform
