#include "plattform/digest.hpp"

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

}  // namespace vilm::plattform
