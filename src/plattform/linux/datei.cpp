// Linux: renameat2 with RENAME_NOREPLACE; file systems without it say EINVAL.
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "plattform/datei.hpp"

namespace vilm::plattform {

Resultat<void, SystemFehler> umbenennen_ohne_ersetzen_system(const std::filesystem::path& von,
                                                             const std::filesystem::path& nach) {
  if (::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE) == 0) return {};
  return fehlschlag(umbenennen_fehler(von, nach, errno));
}

}  // namespace vilm::plattform
