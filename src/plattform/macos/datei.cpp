// macOS: renamex_np with RENAME_EXCL; file systems without it say ENOTSUP.
#include <stdio.h>

#include <cerrno>

#include "plattform/datei.hpp"

namespace vilm::plattform {

Resultat<void, SystemFehler> umbenennen_ohne_ersetzen_system(const std::filesystem::path& von,
                                                             const std::filesystem::path& nach) {
  if (::renamex_np(von.c_str(), nach.c_str(), RENAME_EXCL) == 0) return {};
  // Some file systems say EINVAL instead.
  return fehlschlag(umbenennen_fehler(von, nach, errno == EINVAL ? ENOTSUP : errno));
}

}  // namespace vilm::plattform
