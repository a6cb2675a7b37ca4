// macOS: libproc for the process snapshot, sysctl for the memory, passwd for the home folder,
// posix_spawn and a double fork for opening the launcher.
#include <fcntl.h>
#include <libproc.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/proc_info.h>
#include <sys/stat.h>
#include <sys/sysctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plattform/plattform.hpp"

extern char** environ;

namespace vilm::plattform {

namespace {

void name_dazu(std::vector<std::string>& namen, std::string n) {
  if (n.empty()) return;
  for (const auto& da : namen)
    if (da == n) return;
  namen.push_back(std::move(n));
}

// All pids at this moment. The count asked first is only a hint, so the list is taken again
// with more room as long as it fills the buffer completely.
std::vector<pid_t> alle_pids() {
  int anzahl = ::proc_listallpids(nullptr, 0);
  if (anzahl <= 0) return {};
  std::vector<pid_t> pids(static_cast<std::size_t>(anzahl) + 64);
  for (int versuch = 0; versuch < 8; ++versuch) {
    const int platz = static_cast<int>(pids.size() * sizeof(pid_t));
    const int n = ::proc_listallpids(pids.data(), platz);
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) < pids.size()) {
      pids.resize(static_cast<std::size_t>(n));
      return pids;
    }
    pids.resize(pids.size() * 2);
  }
  return pids;
}

// PATH lookup done before any fork, so the child only has to exec.
std::optional<std::string> programm_suchen(const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto ausfuehrbar = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos)
    return ausfuehrbar(name) ? std::optional<std::string>(name) : std::nullopt;
  const char* pfad = std::getenv("PATH");
  // Programs started from the Finder get a short PATH; /usr/bin (where open lives) is in it.
  std::string_view rest = (pfad && *pfad) ? pfad : "/usr/bin:/bin:/usr/sbin:/sbin";
  while (true) {
    const auto ende = rest.find(':');
    std::string ordner(rest.substr(0, ende));
    if (ordner.empty()) ordner = ".";
    std::string kandidat = ordner + "/" + name;
    if (ausfuehrbar(kandidat)) return kandidat;
    if (ende == std::string_view::npos) break;
    rest.remove_prefix(ende + 1);
  }
  return std::nullopt;
}

bool warten_auf(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

std::vector<Prozess> prozesse() {
  std::vector<Prozess> liste;
  for (const pid_t pid : alle_pids()) {
    if (pid <= 0) continue;
    Prozess p;
    p.pid = pid;
    // proc_name gives the long name (up to 32 bytes) and falls back to the 16-byte command name.
    char name[256] = {};
    if (::proc_name(pid, name, sizeof name) > 0) name_dazu(p.namen, name);
    char pfad[PROC_PIDPATHINFO_MAXSIZE] = {};
    if (::proc_pidpath(pid, pfad, sizeof pfad) > 0) {
      const std::string programm(pfad, ::strnlen(pfad, sizeof pfad));
      name_dazu(p.namen, dateiname_von(programm));
      p.programm = fs::path(programm);
    }
    // Gone between listing and reading, or not ours to look at: nothing to report about it.
    if (p.namen.empty() && !p.programm) continue;
    liste.push_back(std::move(p));
  }
  return liste;
}

std::uint64_t physischer_speicher() {
  std::uint64_t bytes = 0;
  std::size_t laenge = sizeof bytes;
  if (::sysctlbyname("hw.memsize", &bytes, &laenge, nullptr, 0) != 0 || laenge != sizeof bytes)
    return 0;
  return bytes;
}

std::optional<fs::path> heimordner_aus_datenbank() {
  long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (groesse <= 0) groesse = 16384;
  std::string puffer(static_cast<std::size_t>(groesse), '\0');
  passwd eintrag{};
  passwd* gefunden = nullptr;
  while (true) {
    const int r = ::getpwuid_r(::getuid(), &eintrag, puffer.data(), puffer.size(), &gefunden);
    if (r == ERANGE && puffer.size() < (1u << 20)) {
      puffer.resize(puffer.size() * 2);
      continue;
    }
    if (r != 0 || gefunden == nullptr || gefunden->pw_dir == nullptr || *gefunden->pw_dir == '\0')
      return std::nullopt;
    return fs::path(gefunden->pw_dir);
  }
}

bool ausfuehren(const Befehl& b) {
  if (b.argv.empty()) return false;
  const auto programm = programm_suchen(b.argv[0]);
  if (!programm) return false;
  std::vector<char*> argv;
  for (const auto& a : b.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  if (b.abwarten) {
    pid_t pid = 0;
    if (::posix_spawn(&pid, programm->c_str(), nullptr, nullptr, argv.data(), environ) != 0)
      return false;
    int status = 0;
    return warten_auf(pid, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Detached: an intermediate child starts the program in a new session and exits at once, so
  // the program is never ours to wait for. A close-on-exec pipe tells whether exec worked.
  int rohr[2];
  if (::pipe(rohr) != 0) return false;
  if (::fcntl(rohr[0], F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(rohr[1], F_SETFD, FD_CLOEXEC) != 0) {
    ::close(rohr[0]);
    ::close(rohr[1]);
    return false;
  }
  const pid_t mitte = ::fork();
  if (mitte < 0) {
    ::close(rohr[0]);
    ::close(rohr[1]);
    return false;
  }
  if (mitte == 0) {
    ::close(rohr[0]);
    ::setsid();
    const pid_t enkel = ::fork();
    if (enkel == 0) {
      ::execve(programm->c_str(), argv.data(), environ);
      const int fehler = errno;
      (void)!::write(rohr[1], &fehler, sizeof fehler);
      ::_exit(127);
    }
    ::_exit(enkel < 0 ? 1 : 0);
  }
  ::close(rohr[1]);
  int status = 0;
  const bool mitte_ok = warten_auf(mitte, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  int fehler = 0;
  ssize_t r;
  do {
    r = ::read(rohr[0], &fehler, sizeof fehler);
  } while (r < 0 && errno == EINTR);
  ::close(rohr[0]);
  return mitte_ok && r == 0;
}

}  // namespace vilm::plattform
