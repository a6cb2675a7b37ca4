#include "grundlage/base64.hpp"

#include <openssl/evp.h>

namespace vilm {

std::string base64(std::span<const unsigned char> daten) {
  std::string raus(4 * ((daten.size() + 2) / 3), '\0');
  if (daten.empty()) return raus;
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(raus.data()), daten.data(),
                          static_cast<int>(daten.size()));
  raus.resize(static_cast<std::size_t>(n));
  return raus;
}

}  // namespace vilm
