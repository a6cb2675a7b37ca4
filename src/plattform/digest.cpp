#include "plattform/digest.hpp"

#include <fcntl.h>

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
                                                    Algorithmus algorithmus) {
  auto fd = oeffnen(datei, O_RDONLY);
  if (!fd) return fehlschlag(fd.error());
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
