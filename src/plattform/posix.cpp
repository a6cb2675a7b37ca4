// POSIX calls that Linux and macOS share: the home folder from the user database, starting
// programs, waited for or detached, and the lock on a folder.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plattform/kindprozess.hpp"
#include "plattform/plattform.hpp"

namespace vilm::plattform {

namespace {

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
  // Programs started from a desktop may get no PATH at all; `open` lives in /usr/bin.
  std::string_view rest = (pfad && *pfad) ? pfad : "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  while (true) {
    const auto ende = rest.find(':');
    // An empty entry means the current folder. (Made in one step: GCC 12 takes assigning "."
    // afterwards for an overlapping copy.)
    const std::string_view teil = rest.substr(0, ende);
    const std::string ordner(teil.empty() ? std::string_view(".") : teil);
    std::string kandidat = ordner + "/" + name;
    if (ausfuehrbar(kandidat)) return kandidat;
    if (ende == std::string_view::npos) break;
    rest.remove_prefix(ende + 1);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The user database's entry for `uid`, handed to `nehmen` while its buffer lives.
template <class T, class Nehmen>
std::optional<T> benutzer_eintrag(uid_t uid, Nehmen&& nehmen) {
  long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (groesse <= 0) groesse = 16384;
  std::string puffer(static_cast<std::size_t>(groesse), '\0');
  passwd eintrag{};
  passwd* gefunden = nullptr;
  while (true) {
    const int r = ::getpwuid_r(uid, &eintrag, puffer.data(), puffer.size(), &gefunden);
    if (r == ERANGE && puffer.size() < (1u << 20)) {
      puffer.resize(puffer.size() * 2);
      continue;
    }
    if (r != 0 || gefunden == nullptr) return std::nullopt;
    return nehmen(*gefunden);
  }
}

}  // namespace

std::optional<fs::path> heimordner_aus_datenbank() {
  return benutzer_eintrag<fs::path>(::getuid(), [](const passwd& p) -> std::optional<fs::path> {
    if (p.pw_dir == nullptr || *p.pw_dir == '\0') return std::nullopt;
    return fs::path(p.pw_dir);
  });
}

std::uint32_t effektiver_benutzer() {
  return static_cast<std::uint32_t>(::geteuid());
}

std::optional<std::string> benutzer_name(std::uint32_t uid) {
  return benutzer_eintrag<std::string>(static_cast<uid_t>(uid),
                                       [](const passwd& p) -> std::optional<std::string> {
                                         if (p.pw_name == nullptr || *p.pw_name == '\0')
                                           return std::nullopt;
                                         return std::string(p.pw_name);
                                       });
}

std::optional<fs::path> heimordner() {
  return heimordner_waehlen(std::getenv("HOME"), heimordner_aus_datenbank);
}

std::optional<fs::path> cache_ordner() {
  auto heim = heimordner();
  if (!heim) return std::nullopt;
  return cache_ordner_unter(DIESES_SYSTEM, *heim, std::getenv("XDG_CACHE_HOME"));
}

std::optional<fs::path> protokoll_ordner() {
  return protokoll_ordner_waehlen(DIESES_SYSTEM, heimordner(), std::getenv("XDG_STATE_HOME"));
}

Ortszeit ortszeit(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  const time_t sekunden = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  tm teile{};
  Ortszeit o;
  if (::localtime_r(&sekunden, &teile) == nullptr) return o;
  o.jahr = teile.tm_year + 1900;
  o.monat = teile.tm_mon + 1;
  o.tag = teile.tm_mday;
  o.stunde = teile.tm_hour;
  o.minute = teile.tm_min;
  o.sekunde = teile.tm_sec;
  o.millisekunde = static_cast<int>(ms - static_cast<long long>(sekunden) * 1000);
  o.versatz_sekunden = teile.tm_gmtoff;
  return o;
}

bool ausfuehren(const Befehl& b) {
  if (b.argv.empty()) return false;
  const auto programm = programm_suchen(b.argv[0]);
  if (!programm) return false;
  const std::vector<std::string> argumente(b.argv.begin() + 1, b.argv.end());
  auto kind =
      kind_starten(*programm, argumente, {}, b.abwarten ? Kindart::mitlaufend : Kindart::abgeloest);
  if (!kind) return false;
  if (!b.abwarten) return true;
  auto ende = kind_warten(kind->pid);
  return ende && ende->normal && ende->code == 0;
}

namespace {
std::atomic<SperrAufruf> sperr_aufruf{nullptr};
}

void sperr_aufruf_setzen(SperrAufruf aufruf) {
  sperr_aufruf.store(aufruf);
}

Resultat<OrdnerSperre, SystemFehler> OrdnerSperre::nehmen(const fs::path& ordner) {
  // Close-on-exec: a child we start must not keep the folder locked after we are gone.
  auto fd = oeffnen(ordner, O_RDONLY | O_DIRECTORY);
  if (!fd) return OrdnerSperre();
  const SperrAufruf aufruf = sperr_aufruf.load();
  int r;
  do {
    r = aufruf ? aufruf(fd->get(), LOCK_EX | LOCK_NB) : ::flock(fd->get(), LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return OrdnerSperre(std::move(*fd));
  const int e = errno;
  SystemFehler fehler{ordner, fehlernummer(e)};
  switch (e) {
    case EWOULDBLOCK:
      return fehlschlag(
          SystemFehler{ordner, std::make_error_code(std::errc::operation_would_block)});
    case ENOLCK:
    case EBADF:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
    case EINVAL: {
      OrdnerSperre ohne;
      ohne.ohne_sperre_ = std::move(fehler);
      return ohne;
    }
    default:
      return fehlschlag(std::move(fehler));
  }
}

bool OrdnerSperre::steht_unter(const fs::path& ordner) const {
  struct stat gesperrt {
  }, dort{};
  if (!fd_ || ::fstat(fd_.get(), &gesperrt) != 0 || ::lstat(ordner.c_str(), &dort) != 0)
    return false;
  return gesperrt.st_nlink > 0 && gesperrt.st_dev == dort.st_dev && gesperrt.st_ino == dort.st_ino;
}

bool gehoert_mir(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace vilm::plattform
