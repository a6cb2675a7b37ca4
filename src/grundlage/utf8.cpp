#include "grundlage/utf8.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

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

// The code point of a well-formed sequence of `laenge` bytes at s[i].
char32_t wert(std::string_view s, std::size_t i, int laenge) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (laenge == 1) return b(i);
  char32_t c = b(i) & (0xFF >> (laenge + 1));
  for (int k = 1; k < laenge; ++k) c = (c << 6) | (b(i + k) & 0x3F);
  return c;
}

bool steuerzeichen(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string sichtbar_machen(std::string_view s, bool zeilen) {
  std::string aus;
  aus.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const int n = sequenz(s, i);
    if (n < 0) {
      aus.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
      continue;
    }
    const char32_t c = wert(s, i, n);
    if (!steuerzeichen(c) || c == '\t' || (zeilen && c == '\n')) {
      aus.append(s.substr(i, static_cast<std::size_t>(n)));
    } else if (c < 0x80) {
      const unsigned char byte[] = {static_cast<unsigned char>(c)};
      aus += "\\x" + als_hex(byte, 1);
    } else {
      const unsigned char bytes[] = {static_cast<unsigned char>(c >> 8),
                                     static_cast<unsigned char>(c & 0xFF)};
      aus += "\\u" + als_hex(bytes, 2);
    }
    i += static_cast<std::size_t>(n);
  }
  return aus;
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

void utf8_anhaengen(std::string& aus, char32_t c) {
  if (c < 0x80) {
    aus += static_cast<char>(c);
  } else if (c < 0x800) {
    aus += static_cast<char>(0xC0 | (c >> 6));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    aus += static_cast<char>(0xE0 | (c >> 12));
    aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    aus += static_cast<char>(0xF0 | (c >> 18));
    aus += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    aus += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t leerraum_vorne(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (s.size() >= 2 && b0 == 0xC2) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    if (b1 == 0x85 || b1 == 0xA0) return 2;  // NEL, NBSP
  }
  if (s.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    const auto b2 = static_cast<unsigned char>(s[2]);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80 &&
        ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
      return 3;                                            // U+2000..200A, 2028, 2029, 202F
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  }
  return 0;
}

std::size_t leerraum_hinten(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (leerraum_vorne(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view ohne_leerraum(std::string_view s) {
  while (std::size_t n = leerraum_vorne(s)) s.remove_prefix(n);
  while (std::size_t n = leerraum_hinten(s)) s.remove_suffix(n);
  return s;
}

std::string als_hex(const unsigned char* d, std::size_t n, HexSchrift schrift) {
  const char* ziffern = schrift == HexSchrift::klein ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string s;
  s.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(ziffern[d[i] >> 4]);
    s.push_back(ziffern[d[i] & 0xF]);
  }
  return s;
}

bool nur_hex(std::string_view s) {
  for (char c : s) {
    const bool ziffer = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!ziffer) return false;
  }
  return true;
}

std::string hex_normalisiert(std::string_view hex) {
  return ascii_klein(ohne_leerraum(hex));
}

std::optional<unsigned> hex_wert(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

std::string sichtbar(std::string_view s) {
  return sichtbar_machen(s, false);
}

std::string sichtbar_mit_zeilen(std::string_view s) {
  return sichtbar_machen(s, true);
}

std::string ascii_klein(std::string_view s) {
  std::string aus(s);
  for (char& c : aus)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return aus;
}

std::string json_zeichenkette(std::string_view s, JsonSchrift schrift) {
  return nlohmann::json(std::string(s))
      .dump(-1, ' ', schrift == JsonSchrift::ascii, nlohmann::json::error_handler_t::replace);
}

std::string json_kompakt(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool bleibt_drinnen(std::string_view pfad, Pfadregel regel) {
  const bool streng = regel == Pfadregel::streng;
  if (pfad.starts_with('/') || (streng && pfad.empty())) return false;
  for (std::size_t anfang = 0;;) {
    const std::size_t ende = std::min(pfad.find('/', anfang), pfad.size());
    const std::string_view teil = pfad.substr(anfang, ende - anfang);
    if (teil == "..") return false;
    if (streng && (teil.empty() || teil == "." || teil.find('\0') != teil.npos)) return false;
    if (ende == pfad.size()) return true;
    anfang = ende + 1;
  }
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
