// Linux: /proc for the process snapshot and sysconf for the memory; the home folder and
// starting programs are the shared POSIX code.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "plattform/datei.hpp"
#include "plattform/plattform.hpp"

namespace vilm::plattform {

namespace {

// At most `grenze` bytes of a small /proc file; nullopt when it cannot be read.
std::optional<std::string> klein_lesen(const std::string& pfad, std::size_t grenze) {
  auto gelesen = ganz_lesen(pfad, Verweis::folgen, grenze);
  if (!gelesen) return std::nullopt;
  return std::move(*gelesen);
}

std::optional<std::string> link_lesen(const std::string& pfad) {
  std::string s(4096, '\0');
  const ssize_t r = ::readlink(pfad.c_str(), s.data(), s.size());
  if (r <= 0) return std::nullopt;
  s.resize(static_cast<std::size_t>(r));
  return s;
}

void name_dazu(std::vector<std::string>& namen, std::string n) {
  if (n.empty()) return;
  for (const auto& da : namen)
    if (da == n) return;
  namen.push_back(std::move(n));
}

// The process group from /proc/<pid>/stat: after the command name in parentheses (which may
// hold anything) come the state, the parent and the group.
std::optional<long> gruppe_von(const std::string& basis) {
  auto stat = klein_lesen(basis + "/stat", 1024);
  if (!stat) return std::nullopt;
  const auto zu = stat->rfind(')');
  if (zu == std::string::npos) return std::nullopt;
  std::istringstream rest(stat->substr(zu + 1));
  std::string zustand;
  long eltern = 0, gruppe = 0;
  if (!(rest >> zustand >> eltern >> gruppe)) return std::nullopt;
  return gruppe;
}

}  // namespace

std::size_t prozesse_im_ordner_beenden(const fs::path& ordner, std::optional<long> gruppe) {
  std::error_code ec;
  const fs::path echt = fs::canonical(ordner, ec);
  if (ec) return 0;
  std::vector<Fd> beendet;
  for (fs::directory_iterator it("/proc", ec), ende; !ec && it != ende; it.increment(ec)) {
    const std::string eintrag = it->path().filename().native();
    if (eintrag.empty() || eintrag.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(eintrag.c_str()));
    if (pid == ::getpid()) continue;
    const std::string basis = "/proc/" + eintrag;
    if (gruppe && gruppe_von(basis) != *gruppe) continue;
    // Through syscall(): Debian 12's <sys/pidfd.h> declares its functions without C linkage.
    // Held first: while the descriptor says the process lives, /proc/<pid> is that process, and
    // a signal through it can never reach one that took over the number.
    Fd halt(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!halt) continue;
    const auto wo = link_lesen(basis + "/cwd");
    if (!wo || !liegt_in(fs::path(*wo), echt)) continue;
    if (gruppe && gruppe_von(basis) != *gruppe) continue;
    if (::syscall(SYS_pidfd_send_signal, halt.get(), SIGKILL, nullptr, 0) != 0) continue;
    beendet.push_back(std::move(halt));
  }
  // A pidfd turns readable when its process has ended.
  for (const auto& f : beendet) {
    pollfd p{f.get(), POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, 10000);
    } while (r < 0 && errno == EINTR);
  }
  return beendet.size();
}

std::vector<Prozess> prozesse() {
  std::vector<Prozess> liste;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), ende; !ec && it != ende; it.increment(ec)) {
    const std::string eintrag = it->path().filename().native();
    if (eintrag.empty() || eintrag.find_first_not_of("0123456789") != std::string::npos) continue;
    Prozess p;
    p.pid = std::atoi(eintrag.c_str());
    const std::string basis = "/proc/" + eintrag;
    // comm is cut at 15 bytes, so the executable's and argv[0]'s file names count as well.
    if (auto comm = klein_lesen(basis + "/comm", 64)) {
      if (!comm->empty() && comm->back() == '\n') comm->pop_back();
      name_dazu(p.namen, *comm);
    }
    if (auto exe = link_lesen(basis + "/exe")) {
      name_dazu(p.namen, dateiname_von(*exe));
      p.programm = fs::path(*exe);
    }
    if (auto cmd = klein_lesen(basis + "/cmdline", 4096)) {
      const std::string argv0 = cmd->substr(0, cmd->find('\0'));
      name_dazu(p.namen, dateiname_von(argv0));
    }
    // Gone between listing and reading: nothing to report about it.
    if (p.namen.empty() && !p.programm) continue;
    liste.push_back(std::move(p));
  }
  return liste;
}

std::uint64_t physischer_speicher() {
  const long seiten = ::sysconf(_SC_PHYS_PAGES);
  const long groesse = ::sysconf(_SC_PAGE_SIZE);
  if (seiten <= 0 || groesse <= 0) return 0;
  return static_cast<std::uint64_t>(seiten) * static_cast<std::uint64_t>(groesse);
}

std::string system_beschreibung() {
  utsname u{};
  if (::uname(&u) != 0) return "Linux";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

}  // namespace vilm::plattform
