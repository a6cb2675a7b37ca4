// Byte helpers shared by the codec and server list tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vilm::test {

using Bytes = std::vector<std::uint8_t>;

// "0A 00 00" → bytes; blanks are ignored.
inline Bytes hex(std::string_view s) {
  Bytes raus;
  int halb = -1;
  for (char c : s) {
    int n = -1;
    if (c >= '0' && c <= '9') n = c - '0';
    if (c >= 'a' && c <= 'f') n = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') n = c - 'A' + 10;
    if (n < 0) continue;
    if (halb < 0) {
      halb = n;
    } else {
      raus.push_back(static_cast<std::uint8_t>(halb * 16 + n));
      halb = -1;
    }
  }
  return raus;
}

inline Bytes verkettet(std::initializer_list<Bytes> teile) {
  Bytes raus;
  for (const Bytes& t : teile) raus.insert(raus.end(), t.begin(), t.end());
  return raus;
}

// A String payload: 16-bit length, then the bytes as given.
inline Bytes text_nutzlast(const Bytes& b) {
  return verkettet(
      {{static_cast<std::uint8_t>(b.size() >> 8), static_cast<std::uint8_t>(b.size())}, b});
}

inline Bytes text_nutzlast(std::string_view s) {
  return text_nutzlast(Bytes(s.begin(), s.end()));
}

}  // namespace vilm::test
