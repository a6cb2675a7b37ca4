// File descriptors: the one owner, and the calls on them that every floor above shares. A system
// call interrupted by a signal is repeated here, nowhere else.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "grundlage/fehler.hpp"

namespace vilm::plattform {

// An errno value as an error code; the one way the program turns one into the other.
std::error_code fehlernummer(int e);
// errno as it stands now.
std::error_code letzter_fehler();

// A failed system call and where it happened: the file (or program) it was about, kept through
// the floors above so that the message a user sees still names it.
struct SystemFehler {
  std::filesystem::path wo;
  std::error_code ec;

  // fehler::nichts_gespeichert, its technik "<vorsatz><wo>: <why>".
  Fehler als_fehler(std::string_view vorsatz = {}) const;
  // "<wo>: <why>", or only the why when no place is known.
  std::string beschreibung() const;

  friend bool operator==(const SystemFehler&, const SystemFehler&) = default;
};

// For map_error: a failure that names no place yet (a call on a descriptor, a wait) is placed at
// `wo`, the file or program the caller knows it by.
inline auto bei(std::filesystem::path wo) {
  return [wo = std::move(wo)](SystemFehler f) {
    if (f.wo.empty()) f.wo = wo;
    return f;
  };
}

// Owns one file descriptor; closes it on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { (void)schliessen(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // A failed close counts: a write that did not reach the disk may show only here. No place: the
  // descriptor does not know its file.
  Resultat<void, SystemFehler> schliessen();

 private:
  int fd_ = -1;
};

// open(2) with close-on-exec, so that no child started meanwhile inherits the descriptor. A failure
// names `p`.
Resultat<Fd, SystemFehler> oeffnen(const std::filesystem::path& p, int flags, mode_t modus = 0);

// One read(); the bytes it gave, 0 at the end. A failure names no place (see bei()).
Resultat<std::size_t, SystemFehler> fd_lesen(int fd, char* puffer, std::size_t laenge);

// Writes all of `bytes`, repeating short writes. A failure names no place (see bei()).
Resultat<void, SystemFehler> alles_schreiben(int fd, std::string_view bytes);

// A pipe with both ends close-on-exec, so a child started meanwhile on another thread inherits
// neither.
struct Rohr {
  Fd lesen;
  Fd schreiben;
};
Resultat<Rohr, SystemFehler> rohr();

// Waits for a child to end; its raw status. A failure names no place: the caller knows the program.
Resultat<int, SystemFehler> warten(pid_t pid);

}  // namespace vilm::plattform
