#include "laden/utf8.hpp"

namespace vilm {

std::string utf8_ersetzt(std::string_view s) {
  static constexpr std::string_view ersatz = "\xEF\xBF\xBD";
  std::string aus;
  aus.reserve(s.size());
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      aus.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t laenge = 0;
    unsigned char unten = 0x80, oben = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      laenge = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      laenge = 3;
      if (b == 0xE0) unten = 0xA0;
      if (b == 0xED) oben = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      laenge = 4;
      if (b == 0xF0) unten = 0x90;
      if (b == 0xF4) oben = 0x8F;
    }
    if (laenge == 0) {
      aus.append(ersatz);
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j < laenge && i + j < n; ++j) {
      const auto c = static_cast<unsigned char>(s[i + j]);
      const unsigned char lo = j == 1 ? unten : 0x80;
      const unsigned char hi = j == 1 ? oben : 0xBF;
      if (c < lo || c > hi) break;
    }
    if (j == laenge) {
      aus.append(s.substr(i, laenge));
    } else {
      aus.append(ersatz);
    }
    i += j;
  }
  return aus;
}

bool ist_utf8(std::string_view s) {
  return utf8_ersetzt(s) == s;
}

}  // namespace vilm
