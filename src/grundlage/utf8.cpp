#include "grundlage/utf8.hpp"

#include <cstdint>

namespace vilm {

namespace {

// Length of the well-formed sequence at s[i], or the length of the maximal ill-formed
// subpart as a negative number (at least -1).
int sequenz(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  int laenge;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    laenge = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    laenge = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    laenge = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k < laenge; ++k) {
    if (i + k >= s.size()) return -k;
    const unsigned char f = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (f < l || f > h) return -k;
  }
  return laenge;
}

}  // namespace

std::optional<std::size_t> utf8_fehlerstelle(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII runs are the common case in JSON; skip them eight bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t w = 0;
      for (int k = 0; k < 8; ++k)
        w |= std::uint64_t(static_cast<unsigned char>(s[i + k])) << (8 * k);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= s.size()) break;
    const int n = sequenz(s, i);
    if (n < 0) return i;
    i += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::string utf8_ersetzt(std::string_view s) {
  if (!utf8_fehlerstelle(s)) return std::string(s);
  std::string aus;
  aus.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    const int n = sequenz(s, i);
    if (n > 0) {
      aus.append(s.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      aus.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return aus;
}

std::string ascii_klein(std::string_view s) {
  std::string aus(s);
  for (char& c : aus)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return aus;
}

std::string anzeige(const std::filesystem::path& p) {
  return utf8_ersetzt(p.native());
}

std::string links_buendig(std::string_view s, std::size_t breite) {
  std::size_t zeichen = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++zeichen;
  }
  std::string r(s);
  if (zeichen < breite) r.append(breite - zeichen, ' ');
  return r;
}

}  // namespace vilm
