#include "grundlage/base64.hpp"

namespace vilm {

std::string base64(std::span<const unsigned char> daten) {
  static constexpr char zeichen[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string raus;
  raus.reserve(4 * ((daten.size() + 2) / 3));
  std::size_t i = 0;
  for (; i + 3 <= daten.size(); i += 3) {
    const unsigned long w = (static_cast<unsigned long>(daten[i]) << 16) |
                            (static_cast<unsigned long>(daten[i + 1]) << 8) | daten[i + 2];
    raus.push_back(zeichen[(w >> 18) & 63]);
    raus.push_back(zeichen[(w >> 12) & 63]);
    raus.push_back(zeichen[(w >> 6) & 63]);
    raus.push_back(zeichen[w & 63]);
  }
  const std::size_t rest = daten.size() - i;
  if (rest > 0) {
    unsigned long w = static_cast<unsigned long>(daten[i]) << 16;
    if (rest == 2) w |= static_cast<unsigned long>(daten[i + 1]) << 8;
    raus.push_back(zeichen[(w >> 18) & 63]);
    raus.push_back(zeichen[(w >> 12) & 63]);
    raus.push_back(rest == 2 ? zeichen[(w >> 6) & 63] : '=');
    raus.push_back('=');
  }
  return raus;
}

}  // namespace vilm
