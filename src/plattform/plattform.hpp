// Everything that differs between operating systems: system calls behind one small interface,
// and the rules that decide on their results as pure functions for every system.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "grundlage/fehler.hpp"
#include "plattform/fd.hpp"

namespace vilm::plattform {

namespace fs = std::filesystem;

enum class System { Linux, Macos };

#if defined(__APPLE__)
inline constexpr System DIESES_SYSTEM = System::Macos;
#else
inline constexpr System DIESES_SYSTEM = System::Linux;
#endif

// The machine this program is built for.
#if defined(__aarch64__)
inline constexpr std::string_view ARCHITEKTUR = "arm64";
#elif defined(__x86_64__)
inline constexpr std::string_view ARCHITEKTUR = "x86_64";
#else
inline constexpr std::string_view ARCHITEKTUR = "unbekannt";
#endif

// "linux" or "macos", the value the page gets as `system`.
constexpr std::string_view system_name(System s) {
  return s == System::Macos ? "macos" : "linux";
}
inline constexpr std::string_view SYSTEM_NAME = system_name(DIESES_SYSTEM);

// One running process as the snapshot sees it.
struct Prozess {
  int pid = 0;
  // Every name the system knows for it (short name, executable file name, argv[0] file name).
  std::vector<std::string> namen;
  std::optional<fs::path> programm;  // executable path when known
};

// One way to open the launcher. `abwarten`: run it and take its exit status; otherwise start it
// detached and count a successful start as success. `pruefung`, when not empty, runs first and
// is waited for: only when it ends with 0 is the way tried (a detached start cannot tell whether
// the program found what it was asked to start).
struct Befehl {
  std::vector<std::string> argv;
  bool abwarten = true;
  std::vector<std::string> pruefung = {};

  friend bool operator==(const Befehl&, const Befehl&) = default;
};

// ---- rules, the same on every system ----

// HOME when set and not empty, else the user database.
std::optional<fs::path> heimordner_waehlen(
    const char* home_variable, const std::function<std::optional<fs::path>()>& datenbank);
// The user's cache folder: on Linux XDG_CACHE_HOME when it is an absolute path, else
// <heim>/.cache; on macOS <heim>/Library/Caches.
fs::path cache_ordner_unter(System s, const fs::path& heim, const char* xdg_cache_home);
// Where the run logs go: macOS ~/Library/Logs/Vilm-Tronk; Linux $XDG_STATE_HOME/vilm-tronk when
// that is an absolute path, else ~/.local/state/vilm-tronk. None without a home folder.
std::optional<fs::path> protokoll_ordner_waehlen(System s, const std::optional<fs::path>& heim,
                                                 const char* xdg_state_home);

// `wo` is `ordner` itself or lies below it, compared part by part (both absolute, as the system
// gives them).
bool liegt_in(const fs::path& wo, const fs::path& ordner);

// Linux /proc helpers: file name of an executable path or argv[0] (" (deleted)" dropped).
std::string dateiname_von(std::string_view pfad);

// ---- system calls of the system this program is built for ----

std::vector<Prozess> prozesse();
// Ends (SIGKILL) every process whose working folder is `ordner` or lies below it and, when
// `gruppe` is given, that is in that process group; waits a bounded while until they are gone.
// What a killed run left running: identified by where it works, never by a number alone, for
// pids and group ids are reused. Gives how many were ended.
std::size_t prozesse_im_ordner_beenden(const fs::path& ordner, std::optional<long> gruppe);
std::uint64_t physischer_speicher();
std::optional<fs::path> heimordner_aus_datenbank();
// The effective user id this process runs as (0: root).
std::uint32_t effektiver_benutzer();
// The user's name in the user database; nullopt when it has none.
std::optional<std::string> benutzer_name(std::uint32_t uid);
// The home folder by heimordner_waehlen (HOME, then the user database).
std::optional<fs::path> heimordner();
// Runs one command by its rule; true when it counts as opened.
bool ausfuehren(const Befehl& b);
// The log folder for this user by protokoll_ordner_waehlen (HOME, the user database,
// XDG_STATE_HOME).
std::optional<fs::path> protokoll_ordner();

// A moment in local time, as the wall clock shows it.
struct Ortszeit {
  int jahr = 1970, monat = 1, tag = 1, stunde = 0, minute = 0, sekunde = 0, millisekunde = 0;
  long versatz_sekunden = 0;  // east of UTC
};
Ortszeit ortszeit(std::chrono::system_clock::time_point t);

// Kernel, release and machine, e.g. "Linux 6.1.0-18-amd64 x86_64" (macOS: with its version).
std::string system_beschreibung();

// False when the folder's file system is mounted without the right to execute (noexec).
bool ausfuehren_erlaubt(const fs::path& ordner);
// The user's cache folder by cache_ordner_unter(), or nullopt without a home folder.
std::optional<fs::path> cache_ordner();

// An advisory lock on a folder that every process sees (flock on the folder itself): it makes no
// file, and the system drops it when the holder ends, however it ends. Holding the value holds it.
class OrdnerSperre {
 public:
  // Fails with std::errc::operation_would_block when another open of the folder (another
  // process) holds it, and with any lock error not named below: those are not expected, and the
  // caller refuses rather than run without knowing. A failure names `ordner`.
  // Gives a value that holds nothing when
  // - the folder cannot be opened (missing, not a folder, no right): what the caller does there
  //   fails on its own;
  // - the file system has no lock to give: ENOLCK (NFS without its lock service), EBADF (NFS
  //   emulates flock with byte-range locks, which need a descriptor open for writing, and a
  //   folder cannot be opened so), EOPNOTSUPP, ENOSYS and EINVAL (no flock at all). Nobody could
  //   lock there, so the run goes on without; ohne_sperre() names the error.
  static Resultat<OrdnerSperre, SystemFehler> nehmen(const fs::path& ordner);

  OrdnerSperre() = default;
  OrdnerSperre(OrdnerSperre&&) noexcept = default;
  OrdnerSperre& operator=(OrdnerSperre&&) noexcept = default;

  // Closing the last descriptor of the folder drops the lock.
  bool haelt() const { return static_cast<bool>(fd_); }
  // The locked folder is the one that stands at `ordner` now: a lock on a folder that another
  // process removed (or replaced) meanwhile holds nothing anyone else would look at.
  bool steht_unter(const fs::path& ordner) const;
  // Why nothing is held when the file system cannot lock; none in every other case.
  const std::optional<SystemFehler>& ohne_sperre() const { return ohne_sperre_; }

 private:
  explicit OrdnerSperre(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
  std::optional<SystemFehler> ohne_sperre_;
};

// Whether `p` (the entry itself, a link not followed) belongs to the user this process runs as.
bool gehoert_mir(const fs::path& p);

// For tests: replaces flock(2) in OrdnerSperre::nehmen, to see how each error is handled;
// nullptr puts the real call back.
using SperrAufruf = int (*)(int fd, int operation);
void sperr_aufruf_setzen(SperrAufruf aufruf);

}  // namespace vilm::plattform
