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
  VILM_HOLEN(
      const RegulaereDatei r,
      regulaer_oeffnen(datei, O_NONBLOCK | (verweis == Verweis::nicht_folgen ? O_NOFOLLOW : 0)));
  const Fd& fd = r.fd;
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
