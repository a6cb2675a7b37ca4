// macOS: renamex_np with RENAME_EXCL; file systems without it say ENOTSUP.
#include <stdio.h>

#include <cerrno>

#include "plattform/datei.hpp"

namespace vilm::plattform {

int umbenennen_ohne_ersetzen_system(const std::filesystem::path& von,
                                    const std::filesystem::path& nach) {
  if (::renamex_np(von.c_str(), nach.c_str(), RENAME_EXCL) == 0) return 0;
  // Some file systems say EINVAL instead.
  return errno == EINVAL ? ENOTSUP : errno;
}

}  // namespace vilm::plattform
