// SHA-1, SHA-256 and SHA-512 over data fed in pieces. The system's own library computes them:
// OpenSSL on Linux, CommonCrypto on macOS.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "grundlage/fehler.hpp"
#include "grundlage/pruefsumme.hpp"
#include "plattform/datei.hpp"

namespace vilm::plattform {

class Digest {
 public:
  // Throws std::bad_alloc when the library cannot allocate its state, like any allocation.
  explicit Digest(Algorithmus a);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void dazu(const void* daten, std::size_t laenge);
  // Lower-case hex; the digest is finished afterwards and takes nothing more.
  std::string fertig();

 private:
  struct Zustand;
  std::unique_ptr<Zustand> z_;
};

// The digest of a whole file, read in a stream through a 64 KiB buffer, as lower-case hex. Only
// a regular file has one: anything else (a pipe, a device) fails with EINVAL without blocking on
// it, a folder with EISDIR; with Verweis::nicht_folgen a link in the last place fails with ELOOP.
// A failure names `datei`.
Resultat<std::string, SystemFehler> datei_digest(const std::filesystem::path& datei,
                                                 Algorithmus algorithmus,
                                                 Verweis verweis = Verweis::folgen);

}  // namespace vilm::plattform
