#include "plattform/digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "plattform/fd.hpp"

namespace vilm::plattform {

Resultat<std::string, SystemFehler> datei_digest(const std::filesystem::path& datei,
                                                 Algorithmus algorithmus, Verweis verweis) {
  // Without blocking: a pipe or a device would never end, or not open at all.
  VILM_HOLEN(const Fd fd, oeffnen(datei, O_RDONLY | O_NONBLOCK |
                                             (verweis == Verweis::nicht_folgen ? O_NOFOLLOW : 0)));
  const auto gescheitert = [&](std::error_code ec) { return fehlschlag(SystemFehler{datei, ec}); };
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return gescheitert(letzter_fehler());
  if (S_ISDIR(st.st_mode)) return gescheitert(fehlernummer(EISDIR));
  if (!S_ISREG(st.st_mode)) return gescheitert(fehlernummer(EINVAL));
  Digest digest(algorithmus);
  std::vector<char> puffer(65536);
  for (;;) {
    VILM_HOLEN(const std::size_t n,
               fd_lesen(fd.get(), puffer.data(), puffer.size()).map_error(bei(datei)));
    if (n == 0) break;
    digest.dazu(puffer.data(), n);
  }
  return digest.fertig();
}

}  // namespace vilm::plattform
