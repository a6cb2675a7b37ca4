#include "plattform/digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "plattform/fd.hpp"

namespace vilm::plattform {

std::string als_hex(const unsigned char* d, std::size_t n) {
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(ziffern[d[i] >> 4]);
    s.push_back(ziffern[d[i] & 0xF]);
  }
  return s;
}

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
