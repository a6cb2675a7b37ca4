// File primitives every floor above shares: whole reads, names of our own taken only while free,
// owners, a rename that never replaces, and how a failed file operation is reported.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "grundlage/fehler.hpp"
#include "plattform/fd.hpp"

namespace vilm::plattform {

// Whether a symbolic link in the last place of a path is followed.
enum class Verweis { folgen, nicht_folgen };

// An open regular file, its size and its mode bits.
struct RegulaereDatei {
  Fd fd;
  std::uint64_t groesse = 0;
  mode_t modus = 0;
};
// Opens `datei` for reading (O_RDONLY with `flags`) as a regular file: a folder fails with EISDIR,
// anything else (a pipe, a device) with EINVAL. A failure names `datei`.
Resultat<RegulaereDatei, SystemFehler> regulaer_oeffnen(const std::filesystem::path& datei,
                                                        int flags);

// The whole content of a regular file. A folder fails with EISDIR, anything else that is not a
// regular file (a pipe, a device) with EINVAL, without blocking on it; with Verweis::nicht_folgen
// a link in the last place fails with ELOOP. At most `hoechstens` bytes are read (the rest of a
// longer file is left out). A failure names `datei`.
Resultat<std::string, SystemFehler> ganz_lesen(
    const std::filesystem::path& datei, Verweis verweis = Verweis::folgen,
    std::size_t hoechstens = std::numeric_limits<std::size_t>::max());

// Six letters and digits, drawn afresh from the system every time: forked processes must not
// share a generator's state.
std::string einmaliger_teil();

// What einmalig_anlegen makes.
enum class Eintrag { Datei, Ordner };

// A new file or folder under the first free name of `name(versuch)` for versuch 0, 1, …: a name
// that is taken (even by a dangling link) is never opened, so two writers never share one.
// Files are opened for writing with `modus` (less the umask); a folder gets 0777 less the umask.
// Fails with EEXIST when all `versuche` names are taken, or with the first other error.
struct NeuerEintrag {
  std::filesystem::path pfad;
  Fd fd;  // the open file; none for a folder
};
Resultat<NeuerEintrag, SystemFehler> einmalig_anlegen(
    const std::function<std::filesystem::path(int versuch)>& name, Eintrag art, mode_t modus = 0666,
    int versuche = 100);

// Who a file belongs to.
struct Eigner {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;

  friend bool operator==(const Eigner&, const Eigner&) = default;
};

// The owner of the entry itself, or with Verweis::folgen of what a link in the last place points
// to; nullopt when it cannot be examined.
std::optional<Eigner> eigner_von(const std::filesystem::path& p,
                                 Verweis verweis = Verweis::nicht_folgen);

// Renames `von` to `nach` only while nothing has that name, in one step. Fails with EEXIST when
// the name is taken (also by a dangling link), or with the errno of another failure; EEXIST names
// `nach`, every other failure `von` (umbenennen_fehler).
Resultat<void, SystemFehler> umbenennen_ohne_ersetzen(const std::filesystem::path& von,
                                                      const std::filesystem::path& nach);
// The system's own such rename; it fails with OHNE_ERSETZEN_FEHLT (or, on Linux, ENOSYS) where
// the file system has none.
Resultat<void, SystemFehler> umbenennen_ohne_ersetzen_system(const std::filesystem::path& von,
                                                             const std::filesystem::path& nach);
#if defined(__APPLE__)
inline constexpr int OHNE_ERSETZEN_FEHLT = ENOTSUP;
#else
inline constexpr int OHNE_ERSETZEN_FEHLT = EINVAL;
#endif
// umbenennen_ohne_ersetzen with `system` in the place of the system's call: where that says the
// file system has none, the way below. Tests reach the way through it, for ext4 and tmpfs have
// the call and cannot be made to lack it.
using Umbenennen = Resultat<void, SystemFehler> (*)(const std::filesystem::path& von,
                                                    const std::filesystem::path& nach);
Resultat<void, SystemFehler> umbenennen_ohne_ersetzen_mit(Umbenennen system,
                                                          const std::filesystem::path& von,
                                                          const std::filesystem::path& nach);
// The way where the file system has no such rename: a hard link and the old name's removal, for a
// folder (which takes no hard link) a look and a plain rename.
Resultat<void, SystemFehler> umbenennen_ohne_ersetzen_ersatz(const std::filesystem::path& von,
                                                             const std::filesystem::path& nach);
// How every way of this rename reports the errno `e`.
SystemFehler umbenennen_fehler(const std::filesystem::path& von, const std::filesystem::path& nach,
                               int e);

}  // namespace vilm::plattform
