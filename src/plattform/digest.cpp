#include "plattform/digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "plattform/fd.hpp"

namespace vilm::plattform {

Resultat<std::string, std::error_code> datei_digest(const std::filesystem::path& datei,
                                                    Algorithmus algorithmus, Verweis verweis) {
  // Without blocking: a pipe or a device would never end, or not open at all.
  auto fd =
      oeffnen(datei, O_RDONLY | O_NONBLOCK | (verweis == Verweis::nicht_folgen ? O_NOFOLLOW : 0));
  if (!fd) return fehlschlag(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return fehlschlag(letzter_fehler());
  if (S_ISDIR(st.st_mode)) return fehlschlag(fehlernummer(EISDIR));
  if (!S_ISREG(st.st_mode)) return fehlschlag(fehlernummer(EINVAL));
  Digest digest(algorithmus);
  std::vector<char> puffer(65536);
  for (;;) {
    const long n = fd_lesen(fd->get(), puffer.data(), puffer.size());
    if (n < 0) return fehlschlag(letzter_fehler());
    if (n == 0) break;
    digest.dazu(puffer.data(), static_cast<std::size_t>(n));
  }
  return digest.fertig();
}

}  // namespace vilm::plattform
